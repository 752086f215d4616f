#include "rewrite/rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace yz {

RateLimiter::RateLimiter(double requests_per_second) { configure(requests_per_second); }

void RateLimiter::configure(double requests_per_second) {
  rate_ = requests_per_second > 0 && std::isfinite(requests_per_second) ? requests_per_second : 1;
  per_window_ = std::max(1, static_cast<int>(std::floor(rate_)));
  const double seconds = per_window_ / rate_ * (1 + kSafetyShare);
  base_window_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) + kSafetyTime;
}

std::optional<RateLimiter::Clock::time_point> RateLimiter::acquire(const std::atomic<bool>* cancel) {
  constexpr auto kCancelPoll = std::chrono::milliseconds(20);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (cancel && cancel->load()) return std::nullopt;
    const Clock::time_point now = Clock::now();
    const Clock::duration window = current_window();
    // Starts older than any window can matter are forgotten.
    while (!starts_.empty() && starts_.front() + 2 * window <= now) starts_.pop_front();
    // The starts inside the window that ends now: every start in use, at
    // the time it really went (restart), so the count is exact.
    const auto first_inside = std::upper_bound(starts_.begin(), starts_.end(), now - window);
    const auto inside = static_cast<int>(starts_.end() - first_inside);
    const Clock::duration spacing = window / per_window_;
    Clock::time_point free_at = starts_.empty() ? now : starts_.back() + spacing;
    // The slot opens when the oldest start that keeps the window full leaves it.
    if (inside >= per_window_) free_at = std::max(free_at, *(first_inside + (inside - per_window_)) + window);
    if (free_at <= now) {
      starts_.push_back(now);
      return now;
    }
    changed_.wait_until(lock, std::min(free_at, now + kCancelPoll));
  }
}

void RateLimiter::release(Clock::time_point start) {
  std::lock_guard lock(mutex_);
  auto found = std::find(starts_.rbegin(), starts_.rend(), start);
  if (found == starts_.rend()) return;
  starts_.erase(std::next(found).base());
  changed_.notify_all();
}

RateLimiter::Clock::duration RateLimiter::current_window() const {
  return std::chrono::duration_cast<Clock::duration>(base_window_ * stretch_);
}

void RateLimiter::move_start(Clock::time_point from, Clock::time_point to) {
  auto found = std::find(starts_.begin(), starts_.end(), from);
  if (found == starts_.end()) return;  // given back, or too old to matter
  starts_.erase(found);
  starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), to), to);
}

void RateLimiter::answered(Clock::time_point start, Clock::time_point answered_at) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  const Clock::duration window = current_window();
  if (answers_.size() == kAnswersKept) answers_.pop_front();
  answers_.push_back(Answer{start, start, std::max(Clock::duration::zero(), answered_at - start)});
  // With no other answer to compare, the first is taken as all lateness: a
  // request on a new connection goes before any other has come back.
  Clock::duration fastest = answers_.size() == 1 ? Clock::duration::zero() : answers_.back().round_trip;
  for (const Answer& answer : answers_) fastest = std::min(fastest, answer.round_trip);
  for (Answer& answer : answers_) {
    if (answer.started + 2 * window <= now) continue;  // no window left that counts it
    const Clock::time_point arrived =
        answer.started + std::min<Clock::duration>(answer.round_trip - fastest, kMaxArrivalLag);
    if (arrived <= answer.counted) continue;
    move_start(answer.counted, arrived);
    answer.counted = arrived;
  }
  changed_.notify_all();
}

RateLimiter::Clock::time_point RateLimiter::restart(Clock::time_point start) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  auto found = std::find(starts_.begin(), starts_.end(), start);
  if (found != starts_.end()) starts_.erase(found);
  // Later than every start held: it goes at the back, keeping the order.
  starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), now), now);
  return now;
}

void RateLimiter::slow_down() {
  std::lock_guard lock(mutex_);
  stretch_ = std::min(2.0, stretch_ * 1.1);
}

void RateLimiter::set_rate(double requests_per_second) {
  std::lock_guard lock(mutex_);
  if (requests_per_second == rate_) return;
  configure(requests_per_second);
  changed_.notify_all();
}

double RateLimiter::requests_per_second() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

RateLimiter::Clock::duration RateLimiter::window() const {
  std::lock_guard lock(mutex_);
  return current_window();
}

int RateLimiter::requests_per_window() const {
  std::lock_guard lock(mutex_);
  return per_window_;
}

std::shared_ptr<RateLimiter> shared_rate_limiter(const std::string& account_key, double requests_per_second) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<RateLimiter>> limiters;
  std::lock_guard lock(mutex);
  auto& limiter = limiters[account_key];
  if (!limiter) {
    limiter = std::make_shared<RateLimiter>(requests_per_second);
  } else {
    limiter->set_rate(requests_per_second);
  }
  return limiter;
}

}  // namespace yz
