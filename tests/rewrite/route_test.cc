/*
 * Checks how strengths and typed routes become language lists that begin and end in one language;
 * bad text leaves codes empty with a one-line error.
 */
#include "rewrite/route.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

using Codes = std::vector<std::string>;

TEST(RouteTest, StrengthsGoThroughMoreLanguages) {
  EXPECT_EQ(route_for_strength(1), (Codes{"zh", "en", "zh"}));
  EXPECT_EQ(route_for_strength(2), (Codes{"zh", "en", "jp", "zh"}));
  EXPECT_EQ(route_for_strength(3), (Codes{"zh", "en", "de", "jp", "zh"}));
  // Numbers outside the range are clamped here, yet parse_strength rejects "0" and "4" as text.
  EXPECT_EQ(route_for_strength(0), route_for_strength(1));
  EXPECT_EQ(route_for_strength(9), route_for_strength(3));
  EXPECT_EQ(parse_strength(" 2 ").codes, route_for_strength(2));
  for (const char* bad : {"", "0", "4", "12", "一", "2x"}) {
    RouteParse parsed = parse_strength(bad);
    EXPECT_FALSE(parsed.ok()) << bad;
    EXPECT_TRUE(parsed.codes.empty());
  }
  // Every fixed route uses only codes that is_route_language accepts.
  for (int strength = kMinStrength; strength <= kMaxStrength; ++strength) {
    for (const std::string& code : route_for_strength(strength)) EXPECT_TRUE(is_route_language(code)) << code;
  }
}

TEST(RouteTest, ParsesRoutesOfTheLanguageTable) {
  struct Case {
    const char* text;
    Codes codes;          // empty: a failure
    const char* message;  // a part of the message
  };
  // Mixed ASCII and full-width commas, spaces and capitals are accepted; nine codes exceed the cap
  // of eight.
  const Case cases[] = {
      {"zh,en,zh", {"zh", "en", "zh"}, ""},
      {" zh , en ,de，zh ", {"zh", "en", "de", "zh"}, ""},
      {"ZH,EN,ZH", {"zh", "en", "zh"}, ""},
      {"en,zh", {}, "必须回到起点语言"},
      {"zh,en", {}, "必须回到起点语言"},
      {"zh", {}, "至少要有两种语言"},
      {"", {}, "至少要有两种语言"},
      {"zh,,zh", {}, "空的语言代码"},
      {"zh,en,", {}, "空的语言代码"},
      {"zh,xx,zh", {}, "语言代码 xx 不在语言表中"},
      {"zh,auto,zh", {}, "语言代码 auto 不在语言表中"},
      {"zh,zh", {}, "zh 连续出现两次"},
      {"zh,en,en,zh", {}, "en 连续出现两次"},
      {"zh,en,zh,en,zh,en,zh,en,zh", {}, "最多 8 种语言"},
      {"zh,\x1b[31m,zh", {}, "语言代码 ?[31m 不在语言表中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RouteParse parsed = parse_route(c.text);
    EXPECT_EQ(parsed.codes, c.codes);
    EXPECT_EQ(parsed.ok(), !c.codes.empty());
    // Good cases have an empty message, which find always matches at 0, so only failures check
    // their text.
    EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
    // The escape byte in the last case comes back as '?', keeping the error on one line.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace yz
