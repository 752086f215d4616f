#include "text/replace_many.h"

#include <string>

#include <gtest/gtest.h>

namespace yz {
namespace {

using namespace std::string_literals;

// GBK characters whose trail byte is an ASCII letter: 丄 (81 41, trail "A")
// and 乤 (81 61, trail "a").
const std::string kTrailUpperA = "\x81\x41";
const std::string kTrailLowerA = "\x81\x61";

ReplaceOptions options(std::optional<long> max_count, std::optional<long> start, std::optional<bool> case_sensitive) {
  return ReplaceOptions{max_count, start, case_sensitive};
}

TEST(ReplaceMany, OnePairTable) {
  struct Case {
    std::string text;
    ReplaceOptions options;
    std::string find;
    std::string replacement;
    std::string result;
  } cases[] = {
      {"say \"hi\"", {}, "\"", "\\\"", "say \\\"hi\\\""},
      {"aAa", {}, "a", "b", "bbb"},  // ignores case by default
      {"aAa", options({}, {}, true), "a", "b", "bAb"},
      {"aaaa", options(1, {}, {}), "a", "b", "baaa"},
      {"aaaa", options(0, {}, {}), "a", "b", "aaaa"},  // a given 0 is a limit of none
      {"ababab", options({}, 2, {}), "ab", "X", "abXX"},
      {"abcd-abcd", options({}, 5, {}), "abcd", "X", "abcd-X"},
      {"abab", options({}, 0, {}), "ab", "X", "XX"},     // 0 is the first byte
      {"abab", options({}, 99, {}), "ab", "X", "abab"},  // start past the end
      {"aaa", {}, "aa", "b", "ba"},                      // no overlap
      {"aaa", {}, "a", "aa", "aaaaaa"},                  // replacement is not rescanned
      {"abc", {}, "", "X", "abc"},                       // empty find changes nothing
      {"abc", {}, "abc", "", ""},
      {"", {}, "a", "b", ""},
      {"Keyword keyword KEYWORD", options(9999, 1, {}), "keyword", "k", "k k k"},
      {"a\0a"s, {}, "a", "b", "b"},  // the text ends at its zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_many(c.text, c.options, c.find, c.replacement), c.result) << c.text << " / " << c.find;
  }
}

TEST(ReplaceMany, PairsApplyInOrderToTheResultOfTheOneBefore) {
  EXPECT_EQ(replace_many("A", {}, "A", "B", "B", "C"), "C");
  EXPECT_EQ(replace_many("A", {}, "B", "C", "A", "B"), "B");
  EXPECT_EQ(replace_many("abcde", options({}, {}, true), "a", "1", "b", "2", "c", "3", "d", "4", "e", "5"), "12345");
  // An empty pair in the middle is skipped, later pairs still run.
  EXPECT_EQ(replace_many("ab", {}, "a", "1", "", "x", "b", "2"), "12");
  // max_count holds per pair, not for the call.
  EXPECT_EQ(replace_many("aabb", options(1, {}, {}), "a", "x", "b", "y"), "xayb");
}

TEST(ReplaceMany, NeverMatchesInsideADoubleByteCharacter) {
  struct Case {
    std::string text;
    ReplaceOptions options;
    std::string find;
    std::string result;
  } cases[] = {
      // The trail byte 41 of 丄 is not the letter A, with or without case.
      {kTrailUpperA + "A", options({}, {}, true), "A", kTrailUpperA + "_"},
      {kTrailUpperA + "A", {}, "a", kTrailUpperA + "_"},
      {kTrailLowerA + "a", {}, "A", kTrailLowerA + "_"},
      // A find text holding a double-byte character matches only that character:
      // 乤 must not match 丄 by folding its trail byte.
      {kTrailUpperA + kTrailLowerA, {}, kTrailLowerA, kTrailUpperA + "_"},
      // "A" followed by lead byte 81 at the start: the scan stays in step.
      {"A" + kTrailUpperA + "A", {}, "A", "_" + kTrailUpperA + "_"},
      // 中 is D6 D0; "\xD0\xD6" straddles two characters in 中中 and must not match.
      {"\xD6\xD0\xD6\xD0", options({}, {}, true), "\xD0\xD6", "\xD6\xD0\xD6\xD0"},
      // A start inside a character moves to the next character, not to its trail.
      {kTrailUpperA + "A", options({}, 2, {}), "A", kTrailUpperA + "_"},
      // A find text ending in a lone lead byte cannot take half of a character...
      {"\xD6\xD0", options({}, {}, true), "\xD6", "\xD6\xD0"},
      // ...but matches the lone lead byte at the end of a text.
      {"a\xD6", options({}, {}, true), "\xD6", "a_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_many(c.text, c.options, c.find, "_"), c.result) << c.find;
  }
}

TEST(ReplaceMany, LargeTextWithManyOccurrences) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    text += "\xD6\xD0word ";
    expected += "\xD6\xD0W ";
  }
  EXPECT_TRUE(replace_many(text, {}, "WORD", "W") == expected);
  EXPECT_EQ(replace_many(text, options(3, {}, {}), "word", "").size(), text.size() - 12);
}

}  // namespace
}  // namespace yz
