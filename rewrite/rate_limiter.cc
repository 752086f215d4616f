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
  base_window_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) +
                 kSafetyTime;
}

std::optional<RateLimiter::Clock::time_point> RateLimiter::acquire(const std::atomic<bool>* cancel) {
  constexpr auto kCancelPoll = std::chrono::milliseconds(20);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (cancel && cancel->load()) return std::nullopt;
    const Clock::time_point now = Clock::now();
    const auto window = std::chrono::duration_cast<Clock::duration>(base_window_ * stretch_);
    // Starts older than any window can matter are forgotten.
    while (!starts_.empty() && starts_.front() + 2 * window <= now) starts_.pop_front();
    // The starts inside the window that ends now: every start in use, at
    // the time it really went (restart), so the count is exact.
    const auto first_inside =
        std::upper_bound(starts_.begin(), starts_.end(), now - window);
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
  return std::chrono::duration_cast<Clock::duration>(base_window_ * stretch_);
}

int RateLimiter::requests_per_window() const {
  std::lock_guard lock(mutex_);
  return per_window_;
}

std::shared_ptr<RateLimiter> shared_rate_limiter(const std::string& account_key,
                                                 double requests_per_second) {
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
