#include "text/url_codec.h"

#include <string>

#include <gtest/gtest.h>

namespace yz {
namespace {

using namespace std::string_literals;

TEST(UrlEncode, Table) {
  struct Case {
    std::string text;
    bool keep_unreserved;
    bool as_utf8;
    std::string encoded;
  } cases[] = {
      {"\xD6\xD0\xCE\xC4 a-b_c.txt", true, true, "%E4%B8%AD%E6%96%87%20a-b%5Fc.txt"},
      {"\xD6\xD0", true, false, "%D6%D0"},
      {"a/b", false, false, "%61%2F%62"},
      {"a/b", true, false, "a%2Fb"},
      {"\n", true, false, "%0A"},
      {"AZaz09-.", true, false, "AZaz09-."},
      {"_~+ *", true, false, "%5F%7E%2B%20%2A"},
      {"\xFF\x80", true, false, "%FF%80"},
      {"", true, true, ""},
      {"a\0b"s, true, false, "a"},  // a text ends at its first zero byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_encode(c.text, c.keep_unreserved, c.as_utf8), c.encoded) << c.text;
  }
}

TEST(UrlDecode, Table) {
  struct Case {
    std::string text;
    bool from_utf8;
    std::string decoded;
  } cases[] = {
      {"%e4%b8%ad", true, "\xD6\xD0"},
      {"%e4%b8%ad", false, "\xE4\xB8\xAD"},
      {"%E4%B8%AD", false, "\xE4\xB8\xAD"},
      {"a+b", false, "a+b"},
      {"a%20b", false, "a b"},
      {"%2541", false, "%41"},  // decoded once, not twice
      {"", true, ""},
      {"%e4%b8%ad%00x", true, "\xD6\xD0%00x"},
      {"a\0%41"s, false, "a"},
      {"%FF", true, "?"},  // not UTF-8: the replacement has no GBK form
  };
  for (const Case& c : cases) EXPECT_EQ(url_decode(c.text, c.from_utf8), c.decoded) << c.text;
}

TEST(UrlDecode, MalformedEscapesStayAsWritten) {
  // None of these may read past the end of the text or drop bytes.
  const std::string kept_as_is[] = {"%", "a%", "%4", "a%4", "%%", "%G1", "%1G", "%%41x", "%00", "%0"};
  for (const std::string& text : kept_as_is) {
    const std::string expected = text == "%%41x" ? "%Ax" : text;
    EXPECT_EQ(url_decode(text), expected) << text;
  }
  // The text ends at its zero byte, so a "%" right before it has no digits.
  EXPECT_EQ(url_decode("%4\0"
                       "1"s),
            "%4");
}

TEST(UrlCodec, EncodeThenDecodeGivesTheTextBack) {
  std::string all_bytes;
  for (int b = 1; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  EXPECT_EQ(url_decode(url_encode(all_bytes)), all_bytes);
  EXPECT_EQ(url_decode(url_encode(all_bytes, true)), all_bytes);
  const std::string chinese = "\xD6\xD0\xCE\xC4\xA3\xAC abc";
  EXPECT_EQ(url_decode(url_encode(chinese, true, true), true), chinese);
}

TEST(UrlCodec, LargeTextKeepsItsLength) {
  std::string text(32u << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(1 + i % 255);
  const std::string encoded = url_encode(text);
  EXPECT_EQ(encoded.size(), text.size() * 3);
  EXPECT_TRUE(url_decode(encoded) == text);
}

}  // namespace
}  // namespace yz
