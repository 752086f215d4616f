// The statistics line of `--stats` and the server's answer: the billed
// characters split by leg only when some leg was billed.
#include <string>

#include <gtest/gtest.h>

#include "core/rewrite_job.h"

namespace yz {
namespace {

TEST(StatisticsLineTest, LegsInBracketsOnlyWhenThereAreAny) {
  struct Case {
    const char* name;
    RewriteStats stats;
    std::string line;
  };
  RewriteStats nothing_sent;
  RewriteStats two_legs;
  two_legs.requests = 3;
  two_legs.retries = 1;
  two_legs.billed_chars_per_hop = {120, 340};
  two_legs.billed_chars = 460;
  two_legs.elapsed = std::chrono::milliseconds(2450);
  const Case cases[] = {
      {"nothing to rewrite", nothing_sent, "请求 0 次，重试 0 次，计费字符 0，用时 0.0 秒"},
      {"a round trip", two_legs, "请求 3 次，重试 1 次，计费字符 460（120 + 340），用时 2.5 秒"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(statistics_line(c.stats), c.line);
  }
}

}  // namespace
}  // namespace yz
