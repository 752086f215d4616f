// A page's declared charset: found as a browser's pre-scan finds it, mapped as
// browsers map its label, and a round trip through it that keeps every byte.
#include "rewrite/markup_charset.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace yz {
namespace {

TEST(MarkupCharsetTest, FindsTheDeclarationAsABrowserDoes) {
  const struct {
    std::string page;
    std::optional<std::string> charset;
  } cases[] = {
      {"<html><head><meta charset=\"ISO-8859-1\"><title>t</title>", "windows-1252"},
      {"<meta charset=latin1>", "windows-1252"},
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb2312\">", "GBK"},
      {"<meta content='text/html;charset=\"GBK\"' http-equiv='content-type'>", "GBK"},
      // UTF-8 and UTF-16 read as UTF-8; an unknown label or none: nothing.
      {"<meta charset=\"utf-8\">", std::nullopt},
      {"<meta charset=\"UTF-16\">", std::nullopt},
      {"<meta charset=\"no-such-charset\">", std::nullopt},
      {"<html><body><p>没有声明</p></body></html>", std::nullopt},
      // A declaration inside a comment or an attribute value, or a meta
      // without one, is not the page's.
      {"<!-- <meta charset=\"gbk\"> --><meta charset=\"utf-8\">", std::nullopt},
      {"<a title='<meta charset=gbk>'>x</a>", std::nullopt},
      {"<meta name=\"description\" content=\"charset=gbk\"><meta charset=\"latin1\">", "windows-1252"},
      // Only the start of the page is looked at.
      {std::string(kCharsetScanBytes, ' ') + "<meta charset=\"gbk\">", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(declared_html_charset(c.page), c.charset) << c.page.substr(0, 80);
  }
  // Other labels name ICU's converter for them.
  const std::optional<std::string> big5 = declared_html_charset("<meta charset=\"big5\">");
  ASSERT_TRUE(big5.has_value());
  EXPECT_EQ(decode_charset("\xA7\xDA", *big5), "我");
}

TEST(MarkupCharsetTest, APageGoesBackInItsCharsetWithNewCharactersAsReferences) {
  const std::string latin =
      "<p>peque\xF1"
      "a \x93quoted\x94 caf\xE9</p>";
  const std::optional<std::string> text = decode_charset(latin, "windows-1252");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "<p>pequeña “quoted” café</p>");
  EXPECT_EQ(encode_html_charset(*text, "windows-1252"), latin);
  // Chinese a rewrite brought cannot be written in Latin-1: a browser shows
  // the references as the characters.
  EXPECT_EQ(encode_html_charset("<p>pequeña 房子</p>", "windows-1252"),
            "<p>peque\xF1"
            "a &#25151;&#23376;</p>");

  const std::string gbk = "<p>\xCE\xD2\xC3\xC7</p>";  // 我们
  EXPECT_EQ(decode_charset(gbk, "GBK"), "<p>我们</p>");
  EXPECT_EQ(encode_html_charset("<p>我们😀</p>", "GBK"), "<p>\xCE\xD2\xC3\xC7&#128512;</p>");

  // Bytes that are not characters of the charset are refused, not guessed.
  EXPECT_EQ(decode_charset("\x81\x20", "GBK"), std::nullopt);
  EXPECT_EQ(decode_charset("abc", "no-such-charset"), std::nullopt);
}

}  // namespace
}  // namespace yz
