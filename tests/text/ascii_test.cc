// ASCII folding and blanks: only A-Z fold and only spaces and tabs are
// blanks, so UTF-8 and GBK bytes pass through every helper unchanged.
#include "text/ascii.h"

#include <string>

#include <gtest/gtest.h>

namespace yz {
namespace {

// "中" in GBK and in UTF-8: bytes above 0x7F that no helper may change.
constexpr char kGbk[] = "\xD6\xD0";
constexpr char kUtf8[] = "\xE4\xB8\xAD";

TEST(AsciiTest, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(lower_ascii("Content-TYPE: X"), "content-type: x");
  EXPECT_EQ(upper_ascii("post @[`{"), "POST @[`{");
  EXPECT_EQ(lower_ascii(std::string("A") + kGbk + kUtf8), std::string("a") + kGbk + kUtf8);
  EXPECT_EQ(upper_ascii(std::string("a") + kGbk + kUtf8), std::string("A") + kGbk + kUtf8);
}

TEST(AsciiTest, ComparesIgnoringCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
    bool starts;  // a starts with b
  } cases[] = {
      {"Retry-After", "retry-after", true, true},
      {"HTTPS://host", "https://", false, true},
      {"http", "https", false, false},
      {"@", "`", false, false},  // neighbours of the letters do not fold
      {"[", "{", false, false},
      {"", "", true, true},
      {"x", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal);
    EXPECT_EQ(starts_with_ignoring_ascii_case(c.a, c.b), c.starts);
  }
  EXPECT_FALSE(equal_ignoring_ascii_case(kGbk, "\xF6\xF0"));
}

TEST(AsciiTest, TrimsBlanksAndTrailingCarriageReturns) {
  EXPECT_EQ(trim_ascii_blanks(" \t value \t\r"), "value");
  EXPECT_EQ(trim_ascii_blanks("\rvalue"), "\rvalue");
  EXPECT_EQ(trim_ascii_blanks(" \t "), "");
  EXPECT_EQ(trim_ascii_blanks(std::string(" ") + kUtf8 + " "), kUtf8);
  EXPECT_TRUE(is_ascii_blank(' '));
  EXPECT_TRUE(is_ascii_blank('\t'));
  EXPECT_FALSE(is_ascii_blank('\n'));
  EXPECT_FALSE(is_ascii_blank('\xA0'));
}

}  // namespace
}  // namespace yz
