#include "http/regex_matcher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/code_page.h"

namespace yz {
namespace {

// Tests write their texts in UTF-8; the matcher takes and gives GBK.
std::string gbk(const char* utf8) { return utf8_to_gbk(utf8); }

std::vector<std::string> all_matches(const RegexMatcher& matcher) {
  std::vector<std::string> values;
  for (long i = 1; i <= matcher.match_count(); ++i) values.push_back(matcher.match_value(i));
  return values;
}

struct MatchCase {
  const char* pattern;
  const char* subject;
  bool case_sensitive;
  bool multiline;
  bool global;
  std::vector<std::string> expected;  // UTF-8
};

TEST(RegexMatcherTest, MatchesAsTheOptionsSay) {
  const MatchCase cases[] = {
      // Defaults: letter case ignored, anchors at line breaks, every match.
      {"abc", "ABC xabc", false, true, true, {"ABC", "abc"}},
      {"abc", "ABC xabc", true, true, true, {"abc"}},
      {"^b.$", "a\nbc\nbd", false, true, true, {"bc", "bd"}},
      {"^b.$", "a\nbc\nbd", false, false, true, {}},
      {"^b.$", "a\r\nbc\r\nbd", false, true, true, {"bc", "bd"}},
      {"a$", "a\n", false, false, true, {}},  // without multiline $ is the very end
      {"a", "aaa", false, true, false, {"a"}},
      {"<.+?>", "<a><bb>", false, true, true, {"<a>", "<bb>"}},
      {"<.+>", "<a><bb>", false, true, true, {"<a><bb>"}},
      // An empty match moves the search one character on, as in a global search.
      {"x*", "ab", false, true, true, {"", "", ""}},
      {"a*", "baa", false, true, true, {"", "aa", ""}},
      // A dot is one character, also a double-byte one.
      {"中.文", "中国文", false, true, true, {"中国文"}},
      {"\\u4E2D", "中文", false, true, true, {"中"}},
      // \d and \w are ASCII, as in ECMAScript.
      {"\\d+", "12３4", false, true, true, {"12", "4"}},
      {"\\w+", "ab中cd", false, true, true, {"ab", "cd"}},
      // A back-reference to a group that took no part matches the empty text.
      {"(a)?b\\1", "b", false, true, true, {"b"}},
      {"x(?=y)", "xz xy", false, true, true, {"x"}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " over " + c.subject);
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute(gbk(c.pattern), gbk(c.subject), c.case_sensitive, c.multiline, c.global));
    std::vector<std::string> expected;
    for (const std::string& value : c.expected) expected.push_back(gbk(value.c_str()));
    EXPECT_EQ(all_matches(matcher), expected);
  }
}

TEST(RegexMatcherTest, PatternsThatCannotCompileGiveFalse) {
  for (const char* pattern : {"(", "a)", "[z-a]", "*a", "a{2,1}", "(?<", "\\"}) {
    SCOPED_TRACE(pattern);
    RegexMatcher matcher;
    EXPECT_FALSE(matcher.execute(pattern, "abc"));
    EXPECT_EQ(matcher.match_count(), 0);
    EXPECT_EQ(matcher.match_value(1), "");
    EXPECT_EQ(matcher.replace("x"), "");
    EXPECT_EQ(matcher.pattern(), pattern);  // kept, as the last pattern set
  }
}

TEST(RegexMatcherTest, NoMatchIsStillASuccess) {
  RegexMatcher matcher;
  EXPECT_TRUE(matcher.execute("xyz", "abc"));
  EXPECT_EQ(matcher.match_count(), 0);
  EXPECT_EQ(matcher.submatch_count(), 0);
  EXPECT_EQ(matcher.submatch_value(1, 1), "");
}

TEST(RegexMatcherTest, QuotePlaceholderStandsForADoubleQuote) {
  const std::string pattern = gbk("href=#引号(.*?)#引号");
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.execute(pattern, "<a href=\"x.html\">", false, true, true, true));
  ASSERT_EQ(matcher.match_count(), 1);
  EXPECT_EQ(matcher.submatch_value(1, 1), "x.html");
  EXPECT_EQ(matcher.pattern(), "href=\"(.*?)\"");

  // Without the flag the placeholder is matched as it is written.
  ASSERT_TRUE(matcher.execute(pattern, "<a href=\"x.html\">"));
  EXPECT_EQ(matcher.match_count(), 0);
  ASSERT_TRUE(matcher.execute(pattern, gbk("href=#引号y#引号")));
  EXPECT_EQ(matcher.submatch_value(1, 1), "y");
}

TEST(RegexMatcherTest, FindsTheCharsetOfAPageHead) {
  const char* pattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
  struct {
    const char* head;
    const char* charset;
  } cases[] = {
      {"<html><head><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", "utf-8"},
      {"<head>\r\n<meta charset=\"gb2312\" />", "gb2312"},
      {"<meta charset=UTF-8>", "UTF-8"},
      {"<head><title>none</title></head>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute(pattern, c.head));
    EXPECT_EQ(matcher.submatch_value(1, 1), c.charset);
  }
}

TEST(RegexMatcherTest, OffsetsCountBytesOfTheGbkSubject) {
  RegexMatcher matcher;
  long offset = 0;
  ASSERT_TRUE(matcher.execute("abc", gbk("中文abc")));
  EXPECT_EQ(matcher.match_value(1, &offset), "abc");
  EXPECT_EQ(offset, 4);  // two double-byte characters before it

  // The same text twice, close together: each match gets its own offset.
  ASSERT_TRUE(matcher.execute("ab", gbk("中中中ab ab")));
  ASSERT_EQ(matcher.match_count(), 2);
  matcher.match_value(1, &offset);
  EXPECT_EQ(offset, 6);
  matcher.match_value(2, &offset);
  EXPECT_EQ(offset, 9);

  // A sub-match's offset is where that group matched, not the first equal text.
  ASSERT_TRUE(matcher.execute("(a)b(a)", gbk("中aba")));
  EXPECT_EQ(matcher.submatch_value(1, 1, &offset), "a");
  EXPECT_EQ(offset, 2);
  EXPECT_EQ(matcher.submatch_value(1, 2, &offset), "a");
  EXPECT_EQ(offset, 4);

  // A group that took no part is the empty text at its match's start.
  ASSERT_TRUE(matcher.execute("(x)?b", gbk("中文b")));
  EXPECT_EQ(matcher.submatch_value(1, 1, &offset), "");
  EXPECT_EQ(offset, 4);

  // Matched text that is itself double-byte.
  ASSERT_TRUE(matcher.execute(gbk("文"), gbk("a中文")));
  EXPECT_EQ(matcher.match_value(1, &offset), gbk("文"));
  EXPECT_EQ(offset, 3);
}

TEST(RegexMatcherTest, QueriesOutsideTheCollectionGiveNothing) {
  RegexMatcher matcher;
  long offset = 7;
  EXPECT_EQ(matcher.pattern(), "");
  EXPECT_EQ(matcher.match_count(), 0);
  EXPECT_EQ(matcher.match_value(1, &offset), "");
  EXPECT_EQ(offset, -1);
  EXPECT_EQ(matcher.replace("x"), "");

  ASSERT_TRUE(matcher.execute("(a)(b)", "ab ab"));
  EXPECT_EQ(matcher.match_count(), 2);
  EXPECT_EQ(matcher.submatch_count(), 2);
  for (long index : {0L, 3L, -1L}) EXPECT_EQ(matcher.match_value(index, &offset), "") << index;
  EXPECT_EQ(offset, -1);
  for (long index : {0L, 3L}) EXPECT_EQ(matcher.submatch_value(1, index), "") << index;
  EXPECT_EQ(matcher.submatch_value(3, 1), "");
  EXPECT_EQ(matcher.submatch_value(2, 2), "b");
}

TEST(RegexMatcherTest, ReplaceUsesTheLastExecute) {
  struct {
    const char* pattern;
    const char* subject;
    const char* replacement;
    bool global;
    const char* expected;
  } cases[] = {
      {"(\\w+)@(\\w+)", "a@b c@d", "$2@$1", true, "b@a d@c"},
      {"(\\w+)@(\\w+)", "a@b c@d", "$2@$1", false, "b@a c@d"},
      {"b", "abc", "[$&|$`|$'|$$]", true, "a[b|a|c|$]c"},
      {"(b)", "abc", "$2$0$", true, "a$2$0$c"},  // no such group: literal
      {"(b)", "abc", "$10", true, "ab0c"},       // group 1, then "0"
      {"abc", "中文abc中", "X", true, "中文X中"},
      {"x*", "ab", "-", true, "-a-b-"},
      {"a", "aaa", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " -> " + c.replacement);
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute(gbk(c.pattern), gbk(c.subject), false, true, c.global));
    EXPECT_EQ(matcher.replace(gbk(c.replacement)), gbk(c.expected));
  }
}

TEST(RegexMatcherTest, CopiesKeepTheirOwnResults) {
  RegexMatcher first;
  ASSERT_TRUE(first.execute("a(.)", "ab ac"));
  RegexMatcher copy = first;
  ASSERT_TRUE(first.execute("z", "zzz"));
  EXPECT_EQ(copy.match_count(), 2);
  EXPECT_EQ(copy.submatch_value(2, 1), "c");
  EXPECT_EQ(copy.pattern(), "a(.)");
  EXPECT_EQ(first.match_count(), 3);
  copy = first;
  EXPECT_EQ(copy.pattern(), "z");
}

}  // namespace
}  // namespace yz
