// The document handle, parsing into it, and typed reads and writes by path.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "tests/json/json_test_helpers.h"

namespace yz {
namespace {

// Two zero bytes, one zero UTF-16 unit: what W() gives for an empty string, and what the wide
// forms return when there is nothing to give.
const ByteBuffer kWideNothing(2, '\0');
// GBK bytes of 中文.
const std::string kZhongWen = "\xD6\xD0\xCE\xC4";

// copy() and assignment hand out further handles on one root, so a write through any handle shows
// through all of them; release() empties only the handle it is called on.
TEST(JsonDocumentHandleTest, CopiesShareTheTreeAndOutliveEachOther) {
  JsonDocument first = parsed(R"({"a":1})");
  JsonDocument second = first.copy();
  EXPECT_EQ(second.root_handle(), first.root_handle());
  ASSERT_TRUE(second.set_text("a", "changed"));
  EXPECT_EQ(first.get_text("a"), "changed");

  JsonDocument assigned;
  assigned = first;
  first.release();
  EXPECT_EQ(first.root_handle(), 0u);
  EXPECT_EQ(first.kind_of(), std::nullopt);
  // The tree lives on through the other handles.
  EXPECT_EQ(assigned.get_text("a"), "changed");
  JsonDocument moved = std::move(assigned);
  EXPECT_EQ(moved.to_text(), R"({"a":"changed"})");
  // A moved-from handle is left with root handle 0, like a released one.
  EXPECT_EQ(assigned.root_handle(), 0u);  // NOLINT(bugprone-use-after-move)

  // Assigning a sub-document over its own tree's last other handle must not
  // free the node it is about to hold.
  JsonDocument only = parsed(R"({"inner":{"x":1}})");
  // member_document gives a handle on the inner object; once it is assigned, nothing holds the
  // outer object any more.
  only = only.member_document("", "inner");
  EXPECT_EQ(only.to_text(), R"({"x":1})");
}

TEST(JsonDocumentHandleTest, AttachRootSharesAnotherTreeAndZeroChangesNothing) {
  JsonDocument a = parsed(R"({"x":1})");
  JsonDocument b = parsed(R"([true])");
  // A zero handle is ignored: b keeps its own array.
  b.attach_root(0);
  EXPECT_EQ(b.to_text(), "[true]");
  b.attach_root(a.root_handle());
  EXPECT_EQ(b.root_handle(), a.root_handle());
  // b now holds a's tree too, so a's release leaves the object alive for b.
  a.release();
  EXPECT_EQ(b.to_text(), R"({"x":1})");
}

TEST(JsonDocumentHandleTest, FactoriesMakeSeparateDocuments) {
  JsonDocument base = parsed(R"({"keep":1})");
  // Each new_* call makes a fresh root with no link to base, which only serves as the maker and
  // keeps its text. -9007199254740993 lies past the range where a double is exact, so its text
  // shows the integer is kept whole.
  const struct {
    JsonDocument doc;
    JsonKind kind;
    std::string text;
  } cases[] = {
      {base.new_object(), JsonKind::Object, "{}"},
      {base.new_array(), JsonKind::Array, "[]"},
      {base.new_null(), JsonKind::Null, "null"},
      {base.new_boolean(true), JsonKind::Boolean, "true"},
      {base.new_string(kZhongWen), JsonKind::String, "\"" + kZhongWen + "\""},
      {base.new_string_w(W(u"\u4e2d\u6587")), JsonKind::String, "\"" + kZhongWen + "\""},
      {base.new_double(0.5), JsonKind::Double, "0.5"},
      {base.new_integer(-9007199254740993), JsonKind::Integer, "-9007199254740993"},
      // An empty document still makes nodes.
      {JsonDocument().new_integer(7), JsonKind::Integer, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.doc.kind_of(), c.kind) << c.text;
    EXPECT_EQ(c.doc.to_text(), c.text);
    EXPECT_NE(c.doc.root_handle(), base.root_handle());
  }
  EXPECT_EQ(base.to_text(), R"({"keep":1})");
}

// On an empty handle parse makes an object root first and keeps it even when the text is rejected;
// the failed text leaves that root empty.
TEST(JsonDocumentParseTest, EmptyDocumentGetsAnObjectRootEvenWhenTheTextFails) {
  JsonDocument doc;
  int code = 0;
  int position = -1;
  EXPECT_FALSE(doc.parse("", false, &code, &position));
  EXPECT_EQ(code, kJsonNoText);
  EXPECT_EQ(doc.kind_of(), JsonKind::Object);

  EXPECT_FALSE(doc.parse(R"({"a":1)", false, &code, &position));
  EXPECT_EQ(code, kJsonUnclosed);
  EXPECT_EQ(position, 7);  // the text's length plus one
  EXPECT_EQ(doc.to_text(), "{}");
}

// parse refills the existing root instead of making a new one, so a handle on the root taken
// before the parse sees the array.
TEST(JsonDocumentParseTest, ReparsingKeepsTheRootSoSubDocumentsSeeTheNewContent) {
  JsonDocument doc = parsed(R"({"a":1})");
  JsonDocument same_root = doc.node_document("");
  ASSERT_TRUE(doc.parse("[1,2]"));
  EXPECT_EQ(same_root.to_text(), "[1,2]");
}

TEST(JsonDocumentParseTest, TextAndWideFormsAgreeAndEscapesDecodeOnlyOnRequest) {
  const std::string text = R"({"k":"\u4e2d)" + kZhongWen + "\"}";
  JsonDocument raw = parsed(text);
  EXPECT_EQ(raw.get_text("k"), "\\u4e2d" + kZhongWen);
  JsonDocument decoded;
  ASSERT_TRUE(decoded.parse(text, true));
  EXPECT_EQ(decoded.get_text("k"), "\xD6\xD0" + kZhongWen);

  JsonDocument wide;
  // The wide form parses UTF-16 directly, and to_utf16 writes the decoded characters as themselves
  // rather than as escapes.
  ASSERT_TRUE(wide.parse_w(W(u"{\"k\":\"\\u4e2d\u4e2d\u6587\"}"), true));
  EXPECT_EQ(wide.get_text_w(W(u"k")), W(u"\u4e2d\u4e2d\u6587"));
  EXPECT_EQ(wide.to_utf16(), W(u"{\"k\":\"\u4e2d\u4e2d\u6587\"}"));
}

TEST(JsonDocumentLoadTest, AlwaysStartsFromAFreshObject) {
  JsonDocument doc = parsed(R"({"old":1})");
  // The copy holds the old root so its content can still be checked after load.
  JsonDocument old_root = doc.copy();
  int code = 0;
  ASSERT_TRUE(doc.load(R"({"new":2})", false, &code));
  EXPECT_EQ(doc.to_text(), R"({"new":2})");
  EXPECT_EQ(old_root.to_text(), R"({"old":1})");  // the old tree is not reused

  // Without a text nothing is parsed and the code is left as it was: the
  // result reports whether it holds 0.
  EXPECT_TRUE(doc.load());
  // A load with no text still swaps in a fresh, empty object.
  EXPECT_EQ(doc.to_text(), "{}");
  code = 7;
  EXPECT_FALSE(doc.load(std::nullopt, false, &code));
  EXPECT_EQ(code, 7);
  code = 0;
  EXPECT_TRUE(doc.load(std::nullopt, false, &code));

  // The wide form reports its failure through code just as parse does.
  EXPECT_FALSE(doc.load_w(W(u"[1,"), false, &code));
  EXPECT_EQ(code, kJsonUnclosed);
  ASSERT_TRUE(doc.load_w(W(u"[1]"), false, &code));
  EXPECT_EQ(doc.to_text(), "[1]");
}

// Every typed read on every kind, through paths that do and do not resolve.
TEST(JsonDocumentReadTest, TypedReadsOnEachKind) {
  JsonDocument doc = parsed(R"({"s":"52000","n":52000,"d":1.50,"neg":-2.75,"t":true,"f":false,"z":null,)"
                            R"("a":[1,"x"],"o":{"k":"v"},"e":{}})");
  constexpr JsonKind kObj = JsonKind::Object;
  // Reads do not convert across kinds: the string "52000" gives 0 from get_double and get_integer,
  // and the numbers give an empty get_text. get_literal shows the source text of numbers and
  // literals (1.50 stays 1.50), and get_integer cuts doubles toward zero, so 1.5 gives 1 and -2.75
  // gives -2.
  const struct Row {
    std::string path;
    std::optional<JsonKind> kind;
    std::string text;
    std::string literal;
    bool boolean;
    double dbl;
    std::int64_t integer;
    int size;
    bool exists;
  } rows[] = {
      {"s", JsonKind::String, "52000", "", false, 0, 0, 0, true},
      {"n", JsonKind::Integer, "", "52000", false, 52000, 52000, 0, true},
      {"d", JsonKind::Double, "", "1.50", false, 1.5, 1, 0, true},
      {"neg", JsonKind::Double, "", "-2.75", false, -2.75, -2, 0, true},
      {"t", JsonKind::Boolean, "", "true", true, 0, 0, 0, true},
      {"f", JsonKind::Boolean, "", "false", false, 0, 0, 0, true},
      {"z", JsonKind::Null, "", "null", false, 0, 0, 0, true},
      {"a", JsonKind::Array, "", "", false, 0, 0, 2, true},
      {"a[0]", JsonKind::Integer, "", "1", false, 1, 1, 0, true},
      {"a[1]", JsonKind::String, "x", "", false, 0, 0, 0, true},
      {"o", kObj, "", "", false, 0, 0, 1, true},
      {"o.k", JsonKind::String, "v", "", false, 0, 0, 0, true},
      {"e", kObj, "", "", false, 0, 0, 0, true},
      // The empty path is the root, which exists but is not reported so.
      {"", kObj, "", "", false, 0, 0, 10, false},
      // Paths that lead nowhere.
      {"missing", std::nullopt, "", "", false, 0, 0, 0, false},
      {"a[2]", std::nullopt, "", "", false, 0, 0, 0, false},
      {"a[-1]", std::nullopt, "", "", false, 0, 0, 0, false},
      {"s.x", std::nullopt, "", "", false, 0, 0, 0, false},
      {"S", std::nullopt, "", "", false, 0, 0, 0, false},  // names are case-sensitive
      {"o[1]", std::nullopt, "", "", false, 0, 0, 0, false},
      {"t[0]", std::nullopt, "", "", false, 0, 0, 0, false},
  };
  // Every row goes through every reader, so a path that one reader resolves and another does not
  // shows up as a mismatch.
  for (const Row& r : rows) {
    SCOPED_TRACE("path '" + r.path + "'");
    EXPECT_EQ(doc.kind_of(r.path), r.kind);
    EXPECT_EQ(doc.get_text(r.path), r.text);
    EXPECT_EQ(doc.get_literal(r.path), r.literal);
    EXPECT_EQ(doc.get_boolean(r.path), r.boolean);
    EXPECT_EQ(doc.get_double(r.path), r.dbl);
    EXPECT_EQ(doc.get_integer(r.path), r.integer);
    EXPECT_EQ(doc.array_size(r.path), r.size);
    EXPECT_EQ(doc.exists(r.path), r.exists);
    // The wide forms answer the same.
    const ByteBuffer wide_path = W(std::u16string(r.path.begin(), r.path.end()));
    EXPECT_EQ(doc.kind_of_w(wide_path), r.kind);
    EXPECT_EQ(doc.get_boolean_w(wide_path), r.boolean);
    EXPECT_EQ(doc.get_double_w(wide_path), r.dbl);
    EXPECT_EQ(doc.get_integer_w(wide_path), r.integer);
    EXPECT_EQ(doc.array_size_w(wide_path), r.size);
    EXPECT_EQ(doc.exists_w(wide_path), r.exists);
    EXPECT_EQ(doc.get_text_w(wide_path), W(std::u16string(r.text.begin(), r.text.end())));
    EXPECT_EQ(doc.get_literal_w(wide_path), W(std::u16string(r.literal.begin(), r.literal.end())));
  }
}

TEST(JsonDocumentReadTest, DoublesBeyondTheIntegerRangeSaturate) {
  JsonDocument doc = parsed(R"({"big":1e300,"small":-1e300})");
  // 1e300 is far outside the int64 range; get_integer clamps to the nearest limit instead of
  // wrapping or giving 0.
  EXPECT_EQ(doc.get_integer("big"), INT64_MAX);
  EXPECT_EQ(doc.get_integer("small"), INT64_MIN);
}

TEST(JsonDocumentReadTest, EmptyDocumentGivesEmptyResultsEverywhere) {
  JsonDocument doc;
  std::vector<std::string> names = {"kept"};
  EXPECT_EQ(doc.kind_of(), std::nullopt);
  EXPECT_EQ(doc.get_text(), "");
  EXPECT_EQ(doc.get_text_w(), kWideNothing);
  EXPECT_EQ(doc.to_text(), "");
  EXPECT_EQ(doc.to_utf16(), kWideNothing);
  EXPECT_EQ(doc.array_size(), 0);
  // An empty document reports no names and leaves the caller's list as it was.
  EXPECT_EQ(doc.member_names("", names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  // Writes do not make a root for an empty handle, unlike parse; the handle stays at 0.
  EXPECT_FALSE(doc.set_text("AppID", "x"));
  EXPECT_FALSE(doc.set_text("", "x"));
  EXPECT_EQ(doc.root_handle(), 0u);
}

TEST(JsonDocumentReadTest, TranslationAnswerPaths) {
  JsonDocument doc;
  // Decoding is on, so the src value is stored as the GBK bytes in kZhongWen. Dots split names,
  // [n] indexes, empty steps from doubled, leading or trailing dots are skipped, and a backslash
  // keeps a dot inside a name, which is why "a\\.b" and "a.b" reach different members.
  ASSERT_TRUE(doc.parse(R"({"from":"zh","to":"en","trans_result":[{"src":"\u4e2d\u6587","dst":"Chinese"}],)"
                        R"("a.b":"dotted","a":{"b":"nested"}})",
                        true));
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"trans_result[0].dst", "Chinese"},
      {"trans_result[0].src", kZhongWen},
      {"trans_result[1].dst", ""},
      {"trans_result[-1].dst", ""},
      {"[0]", "zh"},  // an index on an object picks a member by position
      {"[2][0].dst", "Chinese"},
      {".trans_result..[0].dst.", "Chinese"},
      {"a\\.b", "dotted"},
      {"a.b", "nested"},
      {"from.x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.get_text(c.path), c.text) << c.path;
  EXPECT_EQ(doc.array_size("trans_result"), 1);
}

TEST(JsonDocumentReadTest, MemberNamesInOrderAsGbkAndWide) {
  JsonDocument doc = parsed("{\"" + kZhongWen + "\":\"zh\",\"b\":1,\"a\":2}");
  ASSERT_TRUE(doc.set_text("b", "replaced keeps its place"));
  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(doc.member_names("", names), 3);
  EXPECT_EQ(names, (std::vector<std::string>{kZhongWen, "b", "a"}));
  std::vector<ByteBuffer> wide;
  // An empty wide path means the root, as "" does for the narrow form.
  EXPECT_EQ(doc.member_names_w(ByteBuffer(), wide), 3);
  EXPECT_EQ(wide, (std::vector<ByteBuffer>{W(u"\u4e2d\u6587"), W(u"b"), W(u"a")}));
  // Not an object: 0, and the list is left alone.
  EXPECT_EQ(doc.member_names("b", names), 0);
  EXPECT_EQ(names.size(), 3u);
  JsonDocument empty = parsed("{}");
  EXPECT_EQ(empty.member_names("", names), 0);
  EXPECT_TRUE(names.empty());  // an object replaces the list, even when empty
}

TEST(JsonDocumentReadTest, KeyOfNamesTheMemberOnly) {
  JsonDocument doc = parsed(R"({"o":{"k":[5]}})");
  // key_of gives the name under which the node sits in its parent object, not the path leading to
  // it.
  EXPECT_EQ(doc.key_of("o.k"), "k");
  EXPECT_EQ(doc.key_of("o"), "o");
  EXPECT_EQ(doc.key_of("o.k[0]"), "");  // an array element has no name
  EXPECT_EQ(doc.key_of(""), "");
  EXPECT_EQ(doc.key_of_w(W(u"o.k")), W(u"k"));
  EXPECT_EQ(doc.key_of_w(W(u"nope")), kWideNothing);
}

// Writes resolve with creation: missing steps are made and nodes of the
// wrong kind on the way are converted.
TEST(JsonDocumentWriteTest, WritesCreateAndConvertAlongThePath) {
  // Each case starts from fresh text: a missing list[3] is made as an array with null in 0 to 2,
  // an integer or object met where a deeper step or an index is needed is replaced (its old
  // content dropped), and the empty path replaces the root itself.
  const struct {
    std::string start;
    std::string path;
    bool ok;
    std::string after;
  } cases[] = {
      {"{}", "AppID", true, R"({"AppID":"v"})"},
      {R"({"a":1,"b":2})", "a", true, R"({"a":"v","b":2})"},
      {"{}", "list[3]", true, R"({"list":[null,null,null,"v"]})"},
      {R"({"a":5})", "a.b", true, R"({"a":{"b":"v"}})"},
      {R"({"a":{"x":[1,2]}})", "a", true, R"({"a":"v"})"},
      {R"({"a":{"x":1}})", "a[1]", true, R"({"a":[null,"v"]})"},
      {R"({"a":1})", "", true, R"("v")"},
      {R"({"a":1})", "[0]", true, R"(["v"])"},
      {"[]", "[0].k", true, R"([{"k":"v"}])"},
      // A negative index cannot be made; the steps before it stay made.
      {"{}", "a[-1]", false, R"({"a":null})"},
      {R"({"a":[1]})", "a[-1]", false, R"({"a":[1]})"},
  };
  for (const auto& c : cases) {
    JsonDocument doc = parsed(c.start);
    // The result only reports whether the final value was placed; the text after shows what the
    // earlier steps made.
    EXPECT_EQ(doc.set_text(c.path, "v"), c.ok) << c.start << " / " << c.path;
    EXPECT_EQ(doc.to_text(), c.after) << c.start << " / " << c.path;
  }
}

TEST(JsonDocumentWriteTest, EachSetterGivesItsKindAndLiteral) {
  JsonDocument doc = parsed(R"({"x":[1,2,3]})");
  // Each setter replaces the whole value, so the array [1,2,3] becomes a plain integer.
  ASSERT_TRUE(doc.set_integer("x", -42));
  EXPECT_EQ(doc.kind_of("x"), JsonKind::Integer);
  EXPECT_EQ(doc.get_literal("x"), "-42");
  ASSERT_TRUE(doc.set_double("x", 0.25));
  EXPECT_EQ(doc.get_literal("x"), "0.25");
  EXPECT_EQ(doc.get_double("x"), 0.25);
  ASSERT_TRUE(doc.set_boolean("x", true));
  EXPECT_TRUE(doc.get_boolean("x"));
  ASSERT_TRUE(doc.set_null("x"));
  EXPECT_EQ(doc.get_literal("x"), "null");
  ASSERT_TRUE(doc.set_text("x", kZhongWen));
  EXPECT_EQ(doc.get_text("x"), kZhongWen);
  EXPECT_EQ(doc.get_text_w(W(u"x")), W(u"\u4e2d\u6587"));

  // The wide setters take UTF-16 paths and values; the name 中 and value 文 are stored as their GBK
  // bytes, as the final text shows.
  ASSERT_TRUE(doc.set_text_w(W(u"w.\u4e2d"), W(u"\u6587")));
  ASSERT_TRUE(doc.set_integer_w(W(u"i"), 3));
  ASSERT_TRUE(doc.set_double_w(W(u"d"), 1.5));
  ASSERT_TRUE(doc.set_boolean_w(W(u"b"), false));
  ASSERT_TRUE(doc.set_null_w(W(u"z")));
  EXPECT_EQ(doc.to_text(), "{\"x\":\"" + kZhongWen +
                               "\",\"w\":{\"\xD6\xD0\":\"\xCE\xC4\"},"
                               "\"i\":3,\"d\":1.5,\"b\":false,\"z\":null}");
}

TEST(JsonDocumentWriteTest, ClearEmptiesButKeepsTheKind) {
  JsonDocument doc = parsed(R"({"a":[1,2],"o":{"k":1},"s":"text","n":5})");
  // Clearing keeps a container's kind and drops its children; a string becomes empty and a number
  // 0.
  for (const char* path : {"a", "o", "s", "n"}) EXPECT_TRUE(doc.clear_at(path)) << path;
  // A missing path is created, as a null.
  EXPECT_TRUE(doc.clear_at_w(W(u"new")));
  EXPECT_EQ(doc.kind_of("a"), JsonKind::Array);
  EXPECT_EQ(doc.array_size("a"), 0);
  EXPECT_EQ(doc.kind_of("o"), JsonKind::Object);
  EXPECT_EQ(doc.get_text("s"), "");
  EXPECT_EQ(doc.get_integer("n"), 0);
  EXPECT_EQ(doc.kind_of("new"), JsonKind::Null);
  // With no root there is nothing to clear or create.
  EXPECT_FALSE(JsonDocument().clear_at(""));
}

TEST(JsonDocumentWriteTest, SerializesTheNodeAtThePath) {
  JsonDocument doc = parsed(R"({"a":{"b":[1.50,"x/y"]}})");
  // to_text writes number literals as they were parsed (1.50) and escapes the slash by default; a
  // false third argument leaves it bare, and a true second one lays the text out with CR LF and
  // tabs.
  EXPECT_EQ(doc.to_text("a"), R"({"b":[1.50,"x\/y"]})");
  EXPECT_EQ(doc.to_text("a.b[1]", false, false), R"("x/y")");
  EXPECT_EQ(doc.to_text("a", true), "{\r\n\t\"b\":[1.50,\"x\\/y\"]\r\n}");
  EXPECT_EQ(doc.to_text("nowhere"), "");
  EXPECT_EQ(doc.to_utf16(W(u"a.b[0]")), W(u"1.50"));
  EXPECT_EQ(doc.to_utf16(W(u"nowhere")), kWideNothing);
}

}  // namespace
}  // namespace yz
