// ProgressEstimate: what the window says of a running rewrite: the requests
// answered of those the engine expects, the percent, and the time left,
// estimated from the time the answered requests took.
//
// The engine reports its own expectation, which may change as it goes; the
// text shows what it reports. A value; not thread-safe (the window uses it
// on the GUI thread only).
#ifndef YANZHOU_WINDOW_PROGRESS_ESTIMATE_H_
#define YANZHOU_WINDOW_PROGRESS_ESTIMATE_H_

#include <chrono>
#include <string>

#include "rewrite/rewrite_engine.h"

namespace yz {

// done / expected in whole percent, 0 to 100 (0 without an expectation).
int progress_percent(const RewriteProgress& progress);

// "约剩 8 秒", "约剩 2 分 5 秒", "约剩 1 小时 3 分" (UTF-8); a part of a second
// counts as a whole one.
std::string time_left_text(std::chrono::milliseconds left);

class ProgressEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // The rewrite started at `now`.
  void start(Clock::time_point now) { started_ = now; }

  // "3/13 · 23% · 约剩 12 秒" (UTF-8) for a report at `now`; without the time
  // left until the first request has been answered, and once all have.
  std::string text(const RewriteProgress& progress, Clock::time_point now) const;

  // The time left: the time per answered request so far times the requests
  // still expected; nothing before the first answer.
  std::chrono::milliseconds time_left(const RewriteProgress& progress, Clock::time_point now) const;

 private:
  Clock::time_point started_{};
};

}  // namespace yz

#endif  // YANZHOU_WINDOW_PROGRESS_ESTIMATE_H_
