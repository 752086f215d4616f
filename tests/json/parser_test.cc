// The lenient parser: what it accepts, how it reads each kind, and where it
// stops on each error.
#include <cmath>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "json/member_table.h"
#include "json/node_list.h"

namespace yz {
namespace {

// widen copies each byte into one code unit, which is right only for ASCII text.
std::u16string widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }
std::string narrow(std::u16string_view s) {
  std::string out;
  // Units of 128 and above become '?', so comparisons of written() only check ASCII output.
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// One root object lives through each test and is reused by every parse, which replaces its
// content. position_ gets the parser's report: 0 on success, otherwise where parsing stopped.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = create_object(); }
  void TearDown() override { release(root_); }
  int parse(std::string_view text, bool decode = false) {
    std::u16string wide = widen(text);
    return parse_into(root_, wide.data(), static_cast<std::int64_t>(wide.size()), decode, &position_);
  }
  std::string written() { return narrow(write_json(root_)); }

  JsonNode* root_ = nullptr;
  std::int64_t position_ = -1;
};

TEST_F(ParserTest, ReadsNestedStructureWithKindsAndLiterals) {
  ASSERT_EQ(parse(R"({"a":1,"b":[true,null,"x"]})"), kJsonOk);
  EXPECT_EQ(position_, 0);
  JsonNode* a = find_member(root_, u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, JsonKind::Integer);
  EXPECT_EQ(a->payload.integer, 1);
  EXPECT_EQ(literal_of(a), u"1");
  JsonNode* b = find_member(root_, u"b");
  ASSERT_EQ(child_count(b), 3);
  EXPECT_EQ(element_at(b, 0)->kind, JsonKind::Boolean);
  EXPECT_EQ(element_at(b, 0)->payload.boolean, 1);
  EXPECT_EQ(element_at(b, 1)->kind, JsonKind::Null);
  EXPECT_EQ(string_of(element_at(b, 2)), u"x");
  EXPECT_EQ(element_at(b, 2)->parent, b);
  EXPECT_EQ(b->parent, root_);
}

// The kind comes from the characters alone: a '.' or an exponent gives Double, and otherwise
// Integer, including -0. Writing keeps each number's source text, such as 1e3 and 1.50.
TEST_F(ParserTest, ClassifiesNumbersByTheirCharacters) {
  ASSERT_EQ(parse("[1, 2.5, -3, 1e3, 1.50, -0, 9223372036854775807]"), kJsonOk);
  const JsonKind kinds[] = {JsonKind::Integer, JsonKind::Double,  JsonKind::Integer, JsonKind::Double,
                            JsonKind::Double,  JsonKind::Integer, JsonKind::Integer};
  ASSERT_EQ(child_count(root_), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(element_at(root_, i)->kind, kinds[i]) << i;
  EXPECT_EQ(element_at(root_, 1)->payload.number, 2.5);
  EXPECT_EQ(element_at(root_, 2)->payload.integer, -3);
  EXPECT_EQ(element_at(root_, 3)->payload.number, 1000.0);
  EXPECT_EQ(element_at(root_, 6)->payload.integer, 9223372036854775807LL);
  EXPECT_EQ(written(), "[1,2.5,-3,1e3,1.50,-0,9223372036854775807]");
}

// Values beyond the int64 range clamp to INT64_MAX or INT64_MIN, and 1e400 becomes HUGE_VAL. The
// literal text is still written unchanged.
TEST_F(ParserTest, OutOfRangeNumbersSaturateButKeepTheirText) {
  ASSERT_EQ(parse("[99999999999999999999, -99999999999999999999, 1e400]"), kJsonOk);
  EXPECT_EQ(element_at(root_, 0)->payload.integer, INT64_MAX);
  EXPECT_EQ(element_at(root_, 1)->payload.integer, INT64_MIN);
  EXPECT_EQ(element_at(root_, 2)->payload.number, HUGE_VAL);
  EXPECT_EQ(written(), "[99999999999999999999,-99999999999999999999,1e400]");
}

// Accepted forms: unquoted and single-quoted names, trailing commas, empty array slots (dropped),
// and a value with no comma after {}. A repeated name keeps the last value, and a second top-level
// value replaces the first.
TEST_F(ParserTest, AcceptsLooseForms) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"{a:1}", R"({"a":1})"},
      {"{'a':'x y'}", R"({"a":"x y"})"},
      {R"({"a":1,})", R"({"a":1})"},
      {"[1,,2,]", "[1,2]"},
      {"[{} 1]", "[{},1]"},
      {R"({"a":{} ,"b":2})", R"({"a":{},"b":2})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {"  [ ]  ", "[]"},
      {R"({"a":"x",})", R"({"a":"x"})"},
      {"{} {\"b\":2}", R"({"b":2})"},
      {R"({"k":"a:b"})", R"({"k":"a:b"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text), kJsonOk) << c.text;
    EXPECT_EQ(written(), c.written) << c.text;
  }
}

// A bad token is usually reported at the start of the token being read, e.g. 4 for nul in "[1,
// nul]". Unclosed text reports one past its length, e.g. 7 for the six-unit {"a":1. Some errors
// report 0.
TEST_F(ParserTest, RejectsWithCodeAndPosition) {
  struct Case {
    const char* text;
    int code;
    std::int64_t position;
  } cases[] = {
      {R"({"a":1)", kJsonUnclosed, 7},
      {"[[1]", kJsonUnclosed, 5},
      {R"({"a":1 "b":2})", kJsonBadToken, 5},
      {R"({"a":1,,"b":2})", kJsonBadToken, 0},
      {"True", kJsonBadToken, 0},
      {"[1, nul]", kJsonBadToken, 4},
      {"[1.2.3]", kJsonBadToken, 1},
      {"[1x]", kJsonBadToken, 1},
      {"\"x\"\n", kJsonBadToken, 0},
      {R"(["abc)", kJsonBadToken, 1},
      {R"({"":1})", kJsonMisplaced, 3},
      {R"({"a" "b":1})", kJsonMisplaced, 5},
      {R"({"a"x:1})", kJsonMisplaced, 4},
      {"{:1}", kJsonMisplaced, 1},
      {"[1]]", kJsonBadToken, 3},
      {"{{}}", kJsonMisplaced, 1},
      {R"({"a":1 {}})", kJsonBadToken, 5},
      {"[1 [2]]", kJsonBadToken, 1},
      {R"({"a"})", kJsonBadToken, 0},
      {"{\"a\":\"", kJsonBadToken, 5},
      {"[\"\\", kJsonBadToken, 1},
      {"[+      \\u", kJsonUnclosed, 11},  // an escape's jump past the end stops there
      {"{a\\", kJsonBadToken, 0},          // a name with no value: reported at the value start, 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text), c.code) << c.text;
    EXPECT_EQ(position_, c.position) << c.text;
  }
}

TEST_F(ParserTest, LongRunsEndAtTheirFirstSpecialCharacter) {
  // The scanners take long runs in steps of several characters; whatever
  // ends a run must be seen at every offset within and across those steps.
  const std::string letters = "abcdefghijklmnopqrstuvwx";
  // Every split point from 0 to 24 is tried, so the special character falls at each offset within
  // and across the scanners' steps.
  for (std::size_t at = 0; at <= letters.size(); ++at) {
    std::string head = letters.substr(0, at), tail = letters.substr(at);
    // An escaped quote inside a long string and a long name.
    ASSERT_EQ(parse("{\"" + head + "\\\"" + tail + "\":\"" + head + "\\\"" + tail + "\"}"), kJsonOk) << at;
    EXPECT_EQ(narrow(string_of(find_member(root_, widen(head + "\"" + tail)))), head + "\"" + tail) << at;
    // Blanks of any length around values; before a value zero units count
    // as blanks too.
    std::string blanks = "\t \r\n" + std::string(at, ' ');
    // A NUL unit sits between two blank runs before each value, where it must be skipped like a
    // blank.
    std::string lead = blanks + std::string(1, '\0') + blanks;
    ASSERT_EQ(parse("[" + lead + "1" + blanks + "," + lead + "\"" + tail + "\"" + blanks + "]"), kJsonOk) << at;
    EXPECT_EQ(written(), "[1,\"" + tail + "\"]") << at;
    // A long number keeps its whole text; a long bare word broken by a
    // character that may not stand there is reported at the token's start.
    std::string digits = "9";
    // digits is "9" followed by the first at characters of the 23-digit string, so its length runs
    // from 1 to 24.
    digits.append("12345678901234567890123", at);
    ASSERT_EQ(parse("[-" + digits + "e+" + digits + "]"), kJsonOk) << at;
    EXPECT_EQ(literal_of(element_at(root_, 0)), widen("-" + digits + "e+" + digits));
    // The underscore cannot stand in a bare word. The error falls at 4, the start of the word, for
    // every length of head.
    EXPECT_EQ(parse("[7, " + head + "_" + tail + "]"), kJsonBadToken) << at;
    EXPECT_EQ(position_, 4) << at;
  }
}

// After a failed parse the root has no children but keeps the kind of the opening bracket it read.
// It stays the same node, so outside pointers to it remain valid.
TEST_F(ParserTest, ErrorLeavesTheRootEmptyWithItsKind) {
  ASSERT_EQ(parse("[1,2"), kJsonUnclosed);
  EXPECT_EQ(root_->kind, JsonKind::Array);
  EXPECT_EQ(child_count(root_), 0);
  JsonNode* before = root_;
  ASSERT_EQ(parse(R"({"a":[1,2)"), kJsonUnclosed);
  EXPECT_EQ(root_, before);
  EXPECT_EQ(root_->kind, JsonKind::Object);
  EXPECT_EQ(child_count(root_), 0);
}

TEST_F(ParserTest, EmptyOrMissingTextIsNoText) {
  std::int64_t position = 5;
  // Empty text is reported as no text, and the position is reset to 0.
  EXPECT_EQ(parse_into(root_, u"", 0, false, &position), kJsonNoText);
  EXPECT_EQ(position, 0);
  // A null text pointer with a nonzero length, or a null root, is also reported as no text.
  EXPECT_EQ(parse_into(root_, nullptr, 3, false, &position), kJsonNoText);
  EXPECT_EQ(parse_into(nullptr, u"1", 1, false, &position), kJsonNoText);
}

// A scalar at top level changes the kind and payload of the existing root node instead of
// replacing it.
TEST_F(ParserTest, TopLevelScalarsTurnTheRootInPlace) {
  ASSERT_EQ(parse("42\n"), kJsonOk);
  EXPECT_EQ(root_->kind, JsonKind::Integer);
  EXPECT_EQ(root_->payload.integer, 42);
  ASSERT_EQ(parse("'hi'"), kJsonOk);
  EXPECT_EQ(string_of(root_), u"hi");
  ASSERT_EQ(parse("false"), kJsonOk);
  EXPECT_EQ(root_->kind, JsonKind::Boolean);
  EXPECT_EQ(root_->payload.boolean, 0);
}

TEST_F(ParserTest, UnescapesStringsAndNames) {
  struct Case {
    std::string_view text;
    bool decode;
    std::u16string_view value;
  } cases[] = {
      {R"(["\u4e2d"])", true, u"\u4e2d"},
      {R"(["\u4e2d"])", false, u"\\u4e2d"},
      {R"(["a\nb"])", false, u"a\r\nb"},
      {R"(["\r\n"])", false, u"\r\n"},
      {R"(["\n"])", false, u"\r\n"},
      {R"(["\\n"])", false, u"\\n"},
      {R"(["\"\/\\\b\t\f"])", false, u"\"/\\\b\t\f"},
      {R"(["\x"])", false, u"\\x"},
      {R"(["\uD83D\uDE00"])", true, u"\xD83D\xDE00"},
      {R"(["\uZZZZ"])", true, u"\\uZZZZ"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(parse(c.text, c.decode), kJsonOk) << c.text;
    EXPECT_EQ(string_of(element_at(root_, 0)), c.value) << c.text;
  }
  ASSERT_EQ(parse(R"({"\u0041\tb":1, "\n":2})", true), kJsonOk);
  EXPECT_NE(find_member(root_, u"A\tb"), nullptr);
  EXPECT_NE(find_member(root_, u"\n"), nullptr);  // a name that starts with the escape: a lone LF
}

TEST_F(ParserTest, DeepNestingCostsNoStackAndFreesCleanly) {
  std::size_t before = json_heap_bytes_in_use();
  // Nesting 100000 unclosed arrays reports one past the text's length, 100001.
  std::string text(100000, '[');
  ASSERT_EQ(parse(text), kJsonUnclosed);
  EXPECT_EQ(position_, 100001);
  text.append(100000, ']');
  ASSERT_EQ(parse(text), kJsonOk);
  ASSERT_EQ(parse("[]"), kJsonOk);
  // The freed blocks are reused by the next parse rather than piling up.
  EXPECT_LE(json_heap_bytes_in_use(), before + 64 * 1024 * 1024);
  std::string objects;
  for (int i = 0; i < 50000; ++i) objects += "{\"a\":";
  objects += "1";
  objects.append(50000, '}');
  // 50000 nested objects parse and write back to the identical text.
  ASSERT_EQ(parse(objects), kJsonOk);
  EXPECT_EQ(written(), objects);
}

}  // namespace
}  // namespace yz
