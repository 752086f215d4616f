// The text edges: line breaks and UTF-8 validity, plus the advice shown for
// the API's error codes.
#include "core/ui_text.h"

#include <string>

#include <gtest/gtest.h>

#include "core/api_error_advice.h"
#include "text/code_page.h"
#include "text/line_breaks.h"

namespace yz {
namespace {

TEST(UiTextTest, LineBreaks) {
  EXPECT_EQ(to_crlf("a\nb\r\nc\rd\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
  EXPECT_EQ(to_lf("a\r\nb\rc\nd\r\n"), "a\nb\nc\nd\n");
  EXPECT_EQ(to_crlf(""), "");
}

TEST(UiTextTest, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\xD6\xD0\xCE\xC4", false},         // 中文 in GBK
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xE0\x80\xAF", false},             // overlong
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xE4\xB8", false},                 // cut short
      {"\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(UiTextTest, AdviceForTheDocumentedCodesOnly) {
  for (long long code :
       {52001, 52002, 52003, 54000, 54001, 54003, 54004, 54005, 58000, 58001, 58002, 58003, 90107, 20003}) {
    EXPECT_FALSE(api_error_advice(code).empty()) << code;
  }
  EXPECT_NE(api_error_advice(54001).find(utf8_to_gbk("空格")), std::string::npos);
  EXPECT_EQ(api_error_advice(-1), "");
  EXPECT_EQ(api_error_advice(0), "");
  EXPECT_EQ(api_error_advice(99999), "");
}

}  // namespace
}  // namespace yz
