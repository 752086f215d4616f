/*
 * Checks decode_charset, which turns bytes in a named charset into GBK text and gives no value
 * when it does not know the charset name. Spellings such as utf-8 and UTF8 both work. A UTF-8
 * byte-order mark is dropped, embedded zero bytes are kept, and characters that GBK cannot hold
 * come out as '?'. A large input checks that the whole buffer is converted.
 */
#include "http/charset_decoder.h"

#include <string>

#include <gtest/gtest.h>

#include "text/code_page.h"

namespace yz {
namespace {

// Expected outputs are written as UTF-8 literals and converted here, so each case shows its text
// readably.
std::string gbk(const char* utf8) { return utf8_to_gbk(utf8); }

TEST(CharsetDecoderTest, DecodesKnownCharsetsToGbk) {
  struct {
    const char* charset;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"utf-8", "\xE4\xB8\xAD\xE6\x96\x87 ok", gbk("中文 ok")},
      {"UTF8", "\xE4\xB8\xAD", gbk("中")},
      {"big5", "\xA4\xA4\xA4\xE5", gbk("中文")},
      {"iso-8859-1", "caf\xE9", gbk("café")},
      {"utf-16le", std::string("\x2D\x4E\x87\x65", 4), gbk("中文")},
      {"GBK", gbk("中文"), gbk("中文")},
      {"utf-8",
       "\xEF\xBB\xBF"
       "abc",
       "abc"},  // the byte-order mark is no text
      {"utf-8", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"utf-8", "", ""},
      {"utf-8", "\xE2\x82\xAC\xF0\x9F\x98\x80", gbk("€") + "?"},  // GBK has no emoji
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    std::optional<std::string> decoded = decode_charset(c.bytes, c.charset);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.expected);
  }
}

TEST(CharsetDecoderTest, UnknownCharsetsAreNotDecoded) {
  for (const char* charset : {"", "x-no-such-charset", "utf-99", "-"}) {
    SCOPED_TRACE(charset);
    // Even plain ASCII is refused under an unknown name: the bytes are not passed through
    // unchanged.
    EXPECT_FALSE(decode_charset("abc", charset).has_value());
  }
}

// 100,000 three-byte characters (300,000 bytes) must come back as 100,000 GBK characters, with
// none dropped.
TEST(CharsetDecoderTest, LargeInputsConvertWhole) {
  std::string utf8;
  for (int i = 0; i < 100000; ++i) utf8 += "\xE4\xB8\xAD";  // 中
  std::optional<std::string> decoded = decode_charset(utf8, "utf-8");
  ASSERT_TRUE(decoded.has_value());
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += gbk("中");
  EXPECT_EQ(*decoded, expected);
}

}  // namespace
}  // namespace yz
