#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_path.h"

namespace yz {
namespace {

PathSegment N(std::u16string name) {
  PathSegment s;
  s.kind = PathSegment::kName;
  s.name = std::move(name);
  return s;
}

PathSegment I(std::int32_t index) {
  PathSegment s;
  s.kind = PathSegment::kIndex;
  s.index = index;
  return s;
}

std::string describe(const std::vector<PathSegment>& segments) {
  std::string out;
  for (const PathSegment& s : segments) {
    if (s.kind == PathSegment::kIndex) {
      out += "[" + std::to_string(s.index) + "]";
    } else {
      out += "<";
      for (char16_t c : s.name) out += c < 128 ? static_cast<char>(c) : '?';
      out += ">";
    }
  }
  return out;
}

struct PathCase {
  std::u16string path;
  std::vector<PathSegment> expected;
};

TEST(JsonPathTest, SplitsIntoSteps) {
  const PathCase cases[] = {
      {u"", {}},
      {u"AppID", {N(u"AppID")}},
      {u"trans_result[0].dst", {N(u"trans_result"), I(0), N(u"dst")}},
      {u"[0][1]", {I(0), I(1)}},
      {u"a.b", {N(u"a"), N(u"b")}},
      // Empty steps are dropped.
      {u".a.b", {N(u"a"), N(u"b")}},
      {u"a..b.", {N(u"a"), N(u"b")}},
      {u"...", {}},
      // Escapes put the separator characters into a name.
      {u"a\\.b", {N(u"a.b")}},
      {u"a\\[0\\]", {N(u"a[0]")}},
      {u"a\\\\.b", {N(u"a\\"), N(u"b")}},
      // A backslash before anything else stays, and so does a final one.
      {u"a\\nb", {N(u"a\\nb")}},
      {u"a\\", {N(u"a\\")}},
      // Index text that is not a number reads as 0; signs and leading blanks
      // are read, trailing junk is not.
      {u"list[x]", {N(u"list"), I(0)}},
      {u"list[]", {N(u"list"), I(0)}},
      {u"list[-1]", {N(u"list"), I(-1)}},
      {u"list[ 12abc]", {N(u"list"), I(12)}},
      {u"list[3].x[2]", {N(u"list"), I(3), N(u"x"), I(2)}},
      // Non-ASCII names pass through untouched.
      {u"\u4e2d\u6587", {N(u"\u4e2d\u6587")}},
  };
  for (const PathCase& c : cases) {
    const std::vector<PathSegment> got = parse_json_path(c.path);
    EXPECT_EQ(got, c.expected) << "path #" << (&c - cases) << " gave " << describe(got) << ", wanted "
                               << describe(c.expected);
  }
}

TEST(JsonPathTest, ReadsIndexesLikeTheWidePlatformRoutine) {
  const struct {
    std::u16string text;
    std::int32_t value;
  } cases[] = {
      {u"0", 0},
      {u"42", 42},
      {u"-7", -7},
      {u"+5", 5},
      {u"", 0},
      {u"abc", 0},
      {u"9x9", 9},
      {u"  3", 3},
      {u"-", 0},
      {u"2147483647", 2147483647},
      // Wraps at 32 bits instead of overflowing.
      {u"4294967297", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_path_index(c.text), c.value) << "case #" << (&c - cases);
  }
}

}  // namespace
}  // namespace yz
