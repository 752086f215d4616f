// The serializer: compact and pretty layout, escapes, literals and order.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "json/member_table.h"
#include "json/node_list.h"

namespace yz {
namespace {

// Each char becomes one UTF-16 unit of the same value, which suits the ASCII texts used here.
std::u16string widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

class WriterTest : public ::testing::Test {
 protected:
  // Every test starts from a fresh empty object and TearDown releases it.
  void SetUp() override { root_ = create_object(); }
  void TearDown() override { release(root_); }
  void parse(std::string_view text) {
    std::u16string wide = widen(text);
    // A later call replaces what root_ held, even an object with an array, as the back-to-back
    // calls in these tests rely on.
    ASSERT_EQ(parse_into(root_, wide.data(), static_cast<std::int64_t>(wide.size()), false, nullptr), kJsonOk) << text;
  }
  JsonNode* root_ = nullptr;
};

// Number text is kept as written, so "1.50" keeps its zero and "-1.5e-3" its exponent; members
// keep parse order.
TEST_F(WriterTest, CompactRoundTripKeepsNumberTextAndOrder) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"[1.50, 2]", "[1.50,2]"},
      {R"({ "b" : 1 , "a" : [ true , false , null ] , "c" : {} })", R"({"b":1,"a":[true,false,null],"c":{}})"},
      {"{\n    \"AppID\": \"x\",\n    \"SecretKey\": \"y\"\n}", R"({"AppID":"x","SecretKey":"y"})"},
      {"[[], {}, [[]]]", "[[],{},[[]]]"},
      {"-1.5e-3", "-1.5e-3"},
  };
  for (const Case& c : cases) {
    parse(c.text);
    EXPECT_EQ(write_json(root_), widen(c.written)) << c.text;
  }
}

TEST_F(WriterTest, PrettyBreaksObjectsButNotArrays) {
  parse(R"({"a":1,"b":{"c":true},"d":[1,2]})");
  JsonWriteOptions pretty;
  pretty.pretty = true;
  // Pretty layout ends lines with CRLF and indents object members one tab per level; arrays stay
  // on one line.
  EXPECT_EQ(write_json(root_, pretty), u"{\r\n\t\"a\":1,\r\n\t\"b\":{\r\n\t\t\"c\":true\r\n\t},\r\n\t\"d\":[1,2]\r\n}");
  // An object in an array in the root: its members three tabs deep.
  parse(R"({"a":[{"b":1}]})");
  EXPECT_EQ(write_json(root_, pretty), u"{\r\n\t\"a\":[{\r\n\t\t\t\"b\":1\r\n\t\t}]\r\n}");
  parse("{}");
  // An empty object still gets a line break in the pretty form, but not in the compact one.
  EXPECT_EQ(write_json(root_, pretty), u"{\r\n}");
  EXPECT_EQ(write_json(root_), u"{}");
}

TEST_F(WriterTest, EscapesTheFixedSetAndNothingElse) {
  EXPECT_EQ(escape_string(u"\"\\/\b\t\n\r\f"), u"\\\"\\\\\\/\\b\\t\\n\\r\\f");
  // Control characters such as 0x01, 0x1f and 0x7f, and non-ASCII text, pass through unescaped.
  EXPECT_EQ(escape_string(u"\x01\x1f\u4e2d\x7f"), u"\x01\x1f\u4e2d\x7f");
  // A zero unit ends the text: "ab\0cd" writes as "ab".
  EXPECT_EQ(escape_string(std::u16string_view(u"ab\0cd", 5)), u"ab");

  JsonNode* s = create_string(u"say \"hi\"\n/");
  put_member(root_, u"k\"ey", s);
  EXPECT_EQ(write_json(root_), u"{\"k\\\"ey\":\"say \\\"hi\\\"\\n\\/\"}");
  JsonWriteOptions raw;
  raw.escape = false;
  // With escaping off, quotes and line breaks go out as they are, in names as well as values.
  EXPECT_EQ(write_json(root_, raw), u"{\"k\"ey\":\"say \"hi\"\n/\"}");
}

TEST_F(WriterTest, ReplacedMemberKeepsItsPlace) {
  parse(R"({"a":1,"b":2})");
  // Replacing "a" keeps it first; the new "c" goes to the end.
  put_member(root_, u"a", create_string(u"new"));
  put_member(root_, u"c", create_null());
  EXPECT_EQ(write_json(root_), u"{\"a\":\"new\",\"b\":2,\"c\":null}");
}

TEST_F(WriterTest, WritesAnyNodeAndGbk) {
  parse(R"({"a":{"b":[1,"\u4e2d"]}})");
  // Undecoded, the escape is six stored characters; its backslash is escaped.
  EXPECT_EQ(write_json(find_member(root_, u"a")), u"{\"b\":[1,\"\\\\u4e2d\"]}");
  // A null node writes as empty text.
  EXPECT_EQ(write_json(nullptr), u"");
  JsonNode* s = create_string(u"\u4e2d\U0001F600");
  // A character with no form in the code page becomes a single '?', even though the emoji is two
  // UTF-16 units.
  EXPECT_EQ(write_json_gbk(s), "\"\xD6\xD0?\"");
  release(s);
  // The GBK form escapes as the wide form does, and ends at a zero unit as
  // the system's conversion does.
  JsonNode* mixed = create_array();
  append(mixed, create_string(u"a\"b\n/\u4e2d\\"));
  append(mixed, create_double(1, std::u16string_view(u"1\0x", 3)));
  append(mixed, create_null());
  // The output stops after the 1: the zero unit in the number's text ends the whole GBK text, so
  // the null after it never appears.
  EXPECT_EQ(write_json_gbk(mixed), "[\"a\\\"b\\n\\/\xD6\xD0\\\\\",1");
  JsonWriteOptions raw;
  raw.escape = false;
  EXPECT_EQ(write_json_gbk(element_at(mixed, 0), raw), "\"a\"b\n/\xD6\xD0\\\"");
  release(mixed);
  JsonWriteOptions tiny;
  // A negative starting capacity gives the same text as the default.
  tiny.initial_capacity = -5;
  EXPECT_EQ(write_json(root_, tiny), write_json(root_));
}

TEST_F(WriterTest, GbkFormOfLongAsciiTextsMatchesTheWideForm) {
  // Texts long enough for the eight-unit copy, with every escaped or
  // unprintable character at several places, and zero units that end only
  // their own string or name.
  const std::u16string plain = u"abcdefghijklmnopqrstuvwxyz0123456789";
  const char16_t specials[] = {u'"', u'\\', u'/', 8, 9, 10, 12, 13, 1, 0x7F, 0};
  JsonNode* object = create_object();
  int n = 0;
  for (char16_t special : specials) {
    // Positions 7, 8 and 15 sit at and beside the edges of eight-unit groups; 0 and 30 are at the
    // start and near the end.
    for (std::size_t at : {0u, 7u, 8u, 15u, 30u}) {
      std::u16string text = plain;
      text.insert(at, 1, special);
      std::u16string name = u"name_" + std::u16string(1, u'a' + n % 26) + text;
      put_member(object, name, create_string(text));
      ++n;
    }
  }
  for (bool escape : {true, false}) {
    JsonWriteOptions options;
    options.escape = escape;
    std::u16string wide = write_json(object, options);
    // Guards that the texts really are long enough to reach the eight-unit copy.
    ASSERT_GT(wide.size(), 1000u);
    // Every character is ASCII, so narrowing the wide text unit by unit gives what the GBK form
    // must match.
    EXPECT_EQ(write_json_gbk(object, options), std::string(wide.begin(), wide.end())) << escape;
  }
  release(object);
}

}  // namespace
}  // namespace yz
