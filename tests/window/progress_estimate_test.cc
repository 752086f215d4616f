// The progress text of a running rewrite: requests, percent, time left.
#include "window/progress_estimate.h"

#include <gtest/gtest.h>

namespace yz {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressEstimate, TextFromWhatTheEngineReportsAndTheTimeTaken) {
  const ProgressEstimate::Clock::time_point start{seconds(1000)};
  ProgressEstimate estimate;
  estimate.start(start);
  struct Case {
    int done, expected;
    milliseconds elapsed;
    const char* text;
  };
  const Case cases[] = {
      {0, 13, milliseconds(500), "0/13 · 0%"},      // nothing answered: no estimate yet
      {1, 4, seconds(3), "1/4 · 25% · 约剩 9 秒"},  // 3 s a request, 3 to go
      {3, 13, seconds(6), "3/13 · 23% · 约剩 20 秒"},
      {6, 13, seconds(6), "6/13 · 46% · 约剩 7 秒"},
      {1, 41, seconds(4), "1/41 · 2% · 约剩 2 分 40 秒"},
      {1, 2, milliseconds(300), "1/2 · 50% · 约剩 1 秒"},  // a part of a second counts whole
      {13, 13, seconds(26), "13/13 · 100%"},
      {0, 0, seconds(1), "0/0 · 0%"},  // no expectation: no division
  };
  for (const Case& c : cases) {
    EXPECT_EQ(estimate.text(RewriteProgress{c.done, c.expected}, start + c.elapsed), c.text)
        << c.done << "/" << c.expected;
  }
}

TEST(ProgressEstimate, TimeLeftInWords) {
  struct Case {
    milliseconds left;
    const char* text;
  };
  const Case cases[] = {
      {milliseconds(0), "约剩 1 秒"},      {milliseconds(59'000), "约剩 59 秒"},
      {milliseconds(60'000), "约剩 1 分"}, {milliseconds(125'000), "约剩 2 分 5 秒"},
      {seconds(3600), "约剩 1 小时"},      {seconds(3600 + 180 + 7), "约剩 1 小时 3 分"},
  };
  for (const Case& c : cases) EXPECT_EQ(time_left_text(c.left), c.text) << c.left.count();
  EXPECT_EQ(progress_percent({7, 5}), 100);  // never past the whole
}

}  // namespace
}  // namespace yz
