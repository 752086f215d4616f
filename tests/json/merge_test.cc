#include <string>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "tests/json/json_test_helpers.h"

namespace yz {
namespace {

TEST(JsonMergeTest, MergesTextIntoTheNodeAtThePath) {
  const struct {
    std::string start;
    std::string path;
    std::string text;
    bool add_missing;
    bool ok;
    std::string after;
  } cases[] = {
      // Objects merge member by member; new members only with add_missing.
      {R"({"a":{"y":2}})", "", R"({"a":{"x":1}})", true, true, R"({"a":{"y":2,"x":1}})"},
      {R"({"a":{"y":2}})", "", R"({"a":{"x":1}})", false, false, R"({"a":{"y":2}})"},
      // A member that is not an object on both sides is replaced in place.
      {R"({"a":{"y":2},"z":0})", "", R"({"a":5})", false, true, R"({"a":5,"z":0})"},
      {R"({"a":1,"b":{"c":1}})", "", R"({"b":{"c":[true]}})", false, true, R"({"a":1,"b":{"c":[true]}})"},
      // Nothing to merge is no success.
      {R"({"a":1})", "", "{}", true, false, R"({"a":1})"},
      // A missing member is created and then takes the parsed value.
      {R"({"a":1})", "m", "{}", false, true, R"({"a":1,"m":{}})"},
      {R"({"a":1})", "a", R"({"k":"v"})", false, true, R"({"a":{"k":"v"}})"},
      // The first failing step ends the merge: b is not reached.
      {R"({"a":{"y":1},"b":1})", "", R"({"a":{"x":1},"b":2})", false, false, R"({"a":{"y":1},"b":1})"},
      // A target that is no member of an object cannot be replaced.
      {"[1]", "", R"({"a":1})", true, false, "[1]"},
      {R"({"l":[1]})", "l[0]", R"({"a":1})", true, false, R"({"l":[1]})"},
      // Text that does not parse changes nothing below the path.
      {R"({"a":1})", "", R"({"a":)", true, false, R"({"a":1})"},
      {R"({"a":1})", "", "", true, false, R"({"a":1})"},
  };
  for (const auto& c : cases) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(c.start));
    EXPECT_EQ(doc.merge_text(c.path, c.text, false, c.add_missing), c.ok) << c.start << " <- " << c.text;
    EXPECT_EQ(doc.to_text(), c.after) << c.start << " <- " << c.text;
  }
}

TEST(JsonMergeTest, WideFormAndEscapes) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(R"({"a":{}})"));
  ASSERT_TRUE(doc.merge_text_w(W(u"a"), W(u"{\"k\":\"\\u4e2d\"}"), true, true));
  EXPECT_EQ(doc.get_text("a.k"), "\xD6\xD0");
  EXPECT_FALSE(JsonDocument().merge_text("", "{\"a\":1}", false, true));
}

TEST(JsonMergeTest, MergedMembersAreCopiesOfTheText) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(R"({"a":{"x":1}})"));
  JsonDocument a = doc.member_document("", "a");
  ASSERT_TRUE(doc.merge_text("", R"({"a":{"n":{"deep":1}}})", false, true));
  // The target member keeps its identity: sub-documents still see it.
  EXPECT_EQ(a.to_text(), R"({"x":1,"n":{"deep":1}})");
}

// Builds {"a":{"a":...{"a":{<leaf>}}...}} nested `depth` times.
std::string nested(int depth, const std::string& leaf) {
  std::string text;
  text.reserve(static_cast<std::size_t>(depth) * 6 + leaf.size() + 2);
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "{" + leaf + "}";
  text.append(static_cast<std::size_t>(depth), '}');
  return text;
}

TEST(JsonMergeTest, AnyDepthTheParserAcceptsMerges) {
  constexpr int kDepth = 200000;
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(nested(kDepth, R"("old":1)")));
  ASSERT_TRUE(doc.merge_text("", nested(kDepth, R"("new":2)"), false, true));
  std::string path;
  for (int i = 0; i < kDepth; ++i) path += "a.";
  EXPECT_EQ(doc.get_integer(path + "old"), 1);
  EXPECT_EQ(doc.get_integer(path + "new"), 2);
  EXPECT_EQ(doc.array_size(path), 2);
}

}  // namespace
}  // namespace yz
