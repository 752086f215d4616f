/*
 * Turns a rewrite's progress reports into the window's progress text. progress_percent and
 * time_left_text format the parts, and ProgressEstimate::text joins them, measuring time from the
 * point recorded by start(), which must come first.
 */
#include "window/progress_estimate.h"

#include <algorithm>

namespace yz {

int progress_percent(const RewriteProgress& progress) {
  if (progress.requests_expected <= 0) return 0;
  // done is clamped into 0..expected and widened before multiplying. For example, 3 of 13 gives
  // 300 / 13 = 23, and a report beyond the expectation shows 100.
  const long long done = std::clamp(progress.requests_done, 0, progress.requests_expected);
  return static_cast<int>(done * 100 / progress.requests_expected);
}

std::string time_left_text(std::chrono::milliseconds left) {
  // Time is rounded up to whole seconds with a floor of 1: 1 ms gives 1 second, and 125000 ms
  // gives 125 seconds, which is "2 分 5 秒".
  long long seconds = std::max<long long>(1, (left.count() + 999) / 1000);
  if (seconds < 60) return "约剩 " + std::to_string(seconds) + " 秒";
  const long long minutes = seconds / 60;
  seconds %= 60;
  if (minutes < 60) {
    std::string text = "约剩 " + std::to_string(minutes) + " 分";
    if (seconds > 0) text += " " + std::to_string(seconds) + " 秒";
    return text;
  }
  // Seconds are dropped from an hour on: 3780 seconds gives "1 小时 3 分".
  std::string text = "约剩 " + std::to_string(minutes / 60) + " 小时";
  if (minutes % 60 > 0) text += " " + std::to_string(minutes % 60) + " 分";
  return text;
}

std::chrono::milliseconds ProgressEstimate::time_left(const RewriteProgress& progress, Clock::time_point now) const {
  if (progress.requests_done <= 0 || progress.requests_expected <= progress.requests_done) {
    return std::chrono::milliseconds(0);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
  const long long remaining = progress.requests_expected - progress.requests_done;
  // Multiplying before dividing keeps precision: 3 answered in 3000 ms with 13 expected gives 3000
  // * 10 / 3 = 10000 ms. A negative elapsed time counts as zero.
  return std::chrono::milliseconds(std::max<long long>(0, elapsed.count()) * remaining / progress.requests_done);
}

std::string ProgressEstimate::text(const RewriteProgress& progress, Clock::time_point now) const {
  std::string text = std::to_string(progress.requests_done) + "/" + std::to_string(progress.requests_expected) + " · " +
                     std::to_string(progress_percent(progress)) + "%";
  if (progress.requests_done > 0 && progress.requests_done < progress.requests_expected) {
    text += " · " + time_left_text(time_left(progress, now));
  }
  return text;
}

}  // namespace yz
