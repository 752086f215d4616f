// RateLimiter: keeps the requests of one account under its rate, whatever
// thread sends them.
//
// A limiter for r requests a second lets n = max(1, floor(r)) requests start
// inside any window of n / r seconds, counted exactly over the recorded
// starts (a sliding window, not a grid of seconds), and starts them at least
// a window / n apart: the service counts arrivals, and a burst reaches it
// spread out by its own queueing while the burst a window later may not be,
// so even spacing is what keeps every second within the rate, and it costs
// nothing at the rate itself. The window is stretched by a small safety
// margin (1% and 30 ms): a request reaches the service some milliseconds
// after it starts, a few more or less each time. A request that is late to
// arrive (a new connection, a busy machine) shows in its answer: one slower
// than the fastest recent answer counts as having started that much later
// (up to kMaxArrivalLag) for the windows after it. A refusal for rate from the
// service (the real one can be stricter than its figure after a burst)
// widens the window by a tenth each time, up to twice its first length, for
// the rest of the limiter's life.
//
// Thread-safe. One limiter per account in the process: use
// shared_rate_limiter(), so that the window, the command line, batches and
// the server all pass the same one.
#ifndef YANZHOU_REWRITE_RATE_LIMITER_H_
#define YANZHOU_REWRITE_RATE_LIMITER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace yz {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // The margins by which every window is stretched.
  static constexpr double kSafetyShare = 0.01;
  static constexpr std::chrono::milliseconds kSafetyTime{30};
  // The most by which an answer moves its request's start later.
  static constexpr std::chrono::milliseconds kMaxArrivalLag{100};

  explicit RateLimiter(double requests_per_second);

  // Waits until one more request may start, records its start and returns
  // it; nullopt when the cancel flag was set first (seen within 20 ms).
  std::optional<Clock::time_point> acquire(const std::atomic<bool>* cancel);
  // Forgets a start that acquire() returned but that was not used, so the
  // slot goes to the next request.
  void release(Clock::time_point start);
  // Moves a start acquire() returned to now, when the request goes out later
  // than its slot opened (it was being prepared): the windows after it are
  // counted from when it really went. Returns the new start.
  Clock::time_point restart(Clock::time_point start);
  // The service answered the request whose start restart() returned at
  // `answered_at`. Its round trip, beyond the fastest of the recent answers
  // (the whole of it for the limiter's first answer), is taken as time it
  // spent reaching the service: its start moves that much later (at most
  // kMaxArrivalLag), and so do earlier ones once a faster answer shows they
  // were late. Never moves a start earlier.
  void answered(Clock::time_point start, Clock::time_point answered_at);
  // After the service refused a request for its rate: every window grows by
  // a tenth, up to twice its first length.
  void slow_down();
  // A new rate (the user changed the tier); starts already recorded stay.
  void set_rate(double requests_per_second);

  double requests_per_second() const;
  // The current window and the requests allowed in it; starts are at least
  // window() / requests_per_window() apart.
  Clock::duration window() const;
  int requests_per_window() const;

 private:
  void configure(double requests_per_second);
  Clock::duration current_window() const;                         // mutex_ held
  void move_start(Clock::time_point from, Clock::time_point to);  // mutex_ held

  // A request the service answered: when it started, where its start is
  // counted now, and its round trip.
  struct Answer {
    Clock::time_point started;
    Clock::time_point counted;
    Clock::duration round_trip;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Clock::time_point> starts_;  // recent starts, oldest first
  static constexpr std::size_t kAnswersKept = 32;
  std::deque<Answer> answers_;  // the latest answers, oldest first
  double rate_ = 1;
  int per_window_ = 1;
  Clock::duration base_window_{};
  double stretch_ = 1;  // grows with slow_down()
};

// The process's limiter for an account (created on first use with this
// rate; a later call with another rate changes it).
std::shared_ptr<RateLimiter> shared_rate_limiter(const std::string& account_key, double requests_per_second);

}  // namespace yz

#endif  // YANZHOU_REWRITE_RATE_LIMITER_H_
