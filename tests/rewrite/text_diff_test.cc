#include "rewrite/text_diff.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

std::string joined(std::string_view article, std::string_view result, const TextDiff& diff, DiffKind skipped) {
  std::string out;
  for (const DiffSpan& s : diff.spans) {
    if (s.kind == skipped) continue;
    out.append((s.kind == DiffKind::kDeleted ? article : result).substr(s.offset, s.length));
  }
  return out;
}

std::vector<std::string> texts(std::string_view article, std::string_view result, const TextDiff& diff, DiffKind kind) {
  std::vector<std::string> out;
  for (const DiffSpan& s : diff.spans) {
    if (s.kind == kind) out.emplace_back((kind == DiffKind::kDeleted ? article : result).substr(s.offset, s.length));
  }
  return out;
}

// What every diff must satisfy: same + changed rebuild the result in order,
// same + deleted rebuild the article, and no empty or unmerged neighbours.
// At kLetterOrDigit "same" is equal as compared, not byte for byte: there
// the deleted spans only have to stand in the article in order.
void expect_consistent(std::string_view article, std::string_view result, const TextDiff& diff,
                       bool same_is_exact = true) {
  EXPECT_EQ(joined(article, result, diff, DiffKind::kDeleted), result);
  if (same_is_exact) {
    EXPECT_EQ(joined(article, result, diff, DiffKind::kChanged), article);
  }
  std::size_t next = 0;
  std::size_t next_deleted = 0;
  for (std::size_t k = 0; k < diff.spans.size(); ++k) {
    const DiffSpan& s = diff.spans[k];
    EXPECT_GT(s.length, 0u);
    if (s.kind != DiffKind::kDeleted) {
      EXPECT_EQ(s.offset, next);
      next = s.offset + s.length;
    } else {
      EXPECT_GE(s.offset, next_deleted);
      EXPECT_LE(s.offset + s.length, article.size());
      next_deleted = s.offset + s.length;
    }
    if (k > 0) {
      EXPECT_NE(diff.spans[k - 1].kind, s.kind);
    }
  }
}

TEST(TextDiffTest, CharactersOfChineseText) {
  const std::string article = "我们非常喜欢这篇文章。";
  const std::string result = "咱们十分喜欢这篇文章！";
  DiffOptions options;
  options.granularity = DiffGranularity::kCharacter;
  TextDiff diff = diff_texts(article, result, options);
  expect_consistent(article, result, diff);
  EXPECT_EQ(texts(article, result, diff, DiffKind::kChanged), (std::vector<std::string>{"咱", "十分", "！"}));
  EXPECT_EQ(texts(article, result, diff, DiffKind::kDeleted), (std::vector<std::string>{"我", "非常", "。"}));
  EXPECT_EQ(texts(article, result, diff, DiffKind::kSame), (std::vector<std::string>{"们", "喜欢这篇文章"}));
  EXPECT_FALSE(diff.coarse);
}

TEST(TextDiffTest, WordsOfChineseText) {
  const std::string article = "我们非常喜欢这篇文章";
  const std::string result = "他们非常喜欢这个故事";
  TextDiff diff = diff_texts(article, result);
  expect_consistent(article, result, diff);
  // Whole words change: 我们 -> 他们, never just its first character.
  std::vector<std::string> changed = texts(article, result, diff, DiffKind::kChanged);
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.front(), "他们");
  EXPECT_EQ(texts(article, result, diff, DiffKind::kSame).front(), "非常喜欢");
  DiffOptions without_deleted;
  without_deleted.include_deleted = false;
  TextDiff shorter = diff_texts(article, result, without_deleted);
  EXPECT_TRUE(texts(article, result, shorter, DiffKind::kDeleted).empty());
  EXPECT_EQ(joined(article, result, shorter, DiffKind::kDeleted), result);
}

// Letters, digits and ideographs are compared, folded; everything else
// goes with the character before it and marks nothing by itself.
TEST(TextDiffTest, LettersAndDigitsOnly) {
  struct Case {
    const char* article;
    const char* result;
    std::vector<std::string> changed;
    std::vector<std::string> same;
  };
  const Case cases[] = {
      {"我们今天非常高兴。", "咱们今日十分高兴！", {"咱", "日十分"}, {"们今", "高兴！"}},
      {"iPhone 15", "ＩＰＨＯＮＥ１５", {}, {"ＩＰＨＯＮＥ１５"}},
      // Leading punctuation goes with the first character; a line break with
      // the one before it.
      {"“好”", "「好」\n", {}, {"「好」\n"}},
      {"甲，乙", "甲。\n丙", {"丙"}, {"甲。\n"}},
      // Nothing to compare on either side: the stretches are equal.
      {"，。", "……", {}, {"……"}},
      {"好", "……", {"……"}, {}},
  };
  DiffOptions options;
  options.granularity = DiffGranularity::kLetterOrDigit;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.article) + " -> " + c.result);
    TextDiff diff = diff_texts(c.article, c.result, options);
    expect_consistent(c.article, c.result, diff, false);
    EXPECT_EQ(texts(c.article, c.result, diff, DiffKind::kChanged), c.changed);
    EXPECT_EQ(texts(c.article, c.result, diff, DiffKind::kSame), c.same);
  }
  EXPECT_EQ(letter_or_digit_key(U'Ｑ'), U'q');
  EXPECT_EQ(letter_or_digit_key(U'７'), U'7');
  EXPECT_EQ(letter_or_digit_key(U'字'), U'字');
  EXPECT_EQ(letter_or_digit_key(U'，'), 0u);
  EXPECT_EQ(letter_or_digit_key(0xFFFD), 0u);
}

TEST(TextDiffTest, EmptySidesAndEqualTexts) {
  for (auto granularity : {DiffGranularity::kWord, DiffGranularity::kCharacter, DiffGranularity::kLetterOrDigit}) {
    DiffOptions options;
    options.granularity = granularity;
    EXPECT_TRUE(diff_texts("", "", options).spans.empty());
    EXPECT_EQ(diff_texts("", "新的", options).spans, (std::vector<DiffSpan>{{DiffKind::kChanged, 0, 6}}));
    EXPECT_EQ(diff_texts("旧的", "", options).spans, (std::vector<DiffSpan>{{DiffKind::kDeleted, 0, 6}}));
    EXPECT_EQ(diff_texts("一样", "一样", options).spans, (std::vector<DiffSpan>{{DiffKind::kSame, 0, 6}}));
  }
}

// Texts that differ throughout and exceed the work limit: paragraphs are
// compared first, changed paragraphs finely where they fit, whole otherwise.
TEST(TextDiffTest, LongTextsFallBackToParagraphs) {
  const std::string shared = "这一段两边都有。\n";
  const std::string article = shared + "原来的第二段，讲的是旧事。\n" + shared + std::string(1000, 'a') + "\n" + shared;
  const std::string result = shared + "改写的第二段，讲的是新事。\n" + shared + std::string(1000, 'b') + "\n" + shared;
  DiffOptions options;
  options.granularity = DiffGranularity::kCharacter;
  options.max_work = 1000;  // the whole text is too big; the second paragraph is not
  TextDiff diff = diff_texts(article, result, options);
  expect_consistent(article, result, diff);
  EXPECT_TRUE(diff.coarse);
  std::vector<std::string> changed = texts(article, result, diff, DiffKind::kChanged);
  ASSERT_EQ(changed.size(), 3u);
  EXPECT_EQ(changed[0], "改写");
  EXPECT_EQ(changed[1], "新");
  EXPECT_EQ(changed[2], std::string(1000, 'b') + "\n");

  // Within the limit the same texts compare finely throughout.
  options.max_work = DiffOptions{}.max_work;
  TextDiff fine = diff_texts(article, result, options);
  expect_consistent(article, result, fine);
  EXPECT_FALSE(fine.coarse);
}

// A rewrite changes every paragraph but keeps their number: too long as a
// whole, it is compared paragraph with paragraph.
TEST(TextDiffTest, EveryParagraphChangedComparesParagraphByParagraph) {
  const std::string article = "我们喜欢这篇文章。\n今天天气很好。\n明天也许下雨。";
  const std::string result = "咱们喜欢这篇文稿。\n今天天气挺好。\n明天也许下雪。";
  DiffOptions options;
  options.granularity = DiffGranularity::kCharacter;
  options.max_work = 100;  // one paragraph (about 9 x 9) fits, the whole does not
  TextDiff diff = diff_texts(article, result, options);
  expect_consistent(article, result, diff);
  EXPECT_FALSE(diff.coarse);
  EXPECT_EQ(texts(article, result, diff, DiffKind::kChanged), (std::vector<std::string>{"咱", "稿", "挺", "雪"}));

  // A paragraph more on one side: the others still pair up, the extra one
  // is new as a whole.
  const std::string longer = result + "\n多出的一段。";
  TextDiff extra = diff_texts(article, longer, options);
  expect_consistent(article, longer, extra);
  EXPECT_FALSE(extra.coarse);
  EXPECT_EQ(texts(article, longer, extra, DiffKind::kChanged),
            (std::vector<std::string>{"咱", "稿", "挺", "雪", "\n多出的一段。"}));

  // A pair that alone exceeds the limit is changed whole.
  options.max_work = 50;
  TextDiff whole = diff_texts(article, result, options);
  expect_consistent(article, result, whole);
  EXPECT_TRUE(whole.coarse);
  EXPECT_EQ(texts(article, result, whole, DiffKind::kChanged).front(), "咱们喜欢这篇文稿。\n");
}

// A paragraph pair too long to compare in one go is compared between the
// stretches of eight tokens it shares once on each side.
TEST(TextDiffTest, ALongParagraphIsComparedBetweenSharedPassages) {
  const std::string article = "甲一二三四五六七八九十百千万亿零壹贰叁肆伍陆柒捌玖拾佰仟天地玄黄宇宙洪荒日月盈昃乙";
  std::string result = article;
  result.replace(0, 3, "子");                  // the first character
  result.replace(result.find("壹"), 3, "丑");  // one in the middle
  result.replace(result.size() - 3, 3, "寅");  // the last
  DiffOptions options;
  options.granularity = DiffGranularity::kCharacter;
  options.max_work = 200;  // the pair (40 x 40) does not fit; the stretches between passages do
  TextDiff diff = diff_texts(article, result, options);
  expect_consistent(article, result, diff);
  EXPECT_FALSE(diff.coarse);
  EXPECT_EQ(texts(article, result, diff, DiffKind::kChanged), (std::vector<std::string>{"子", "丑", "寅"}));
  EXPECT_EQ(texts(article, result, diff, DiffKind::kDeleted), (std::vector<std::string>{"甲", "壹", "乙"}));

  // A passage found twice on one side is no anchor: the order cannot be told.
  const std::string twice = article + article;
  TextDiff repeated = diff_texts(twice, result + result, options);
  expect_consistent(twice, result + result, repeated);
  EXPECT_TRUE(repeated.coarse);
}

TEST(TextDiffTest, RandomPairsStayConsistent) {
  std::mt19937 random(9);
  const std::vector<std::string> pieces = {"我们", "喜欢", "文章", "，", "。", "\n", " ", "iPhone", "很", "好", "\xFF"};
  for (int round = 0; round < 200; ++round) {
    std::string a;
    std::string b;
    for (int k = random() % 30; k > 0; --k) a += pieces[random() % pieces.size()];
    for (int k = random() % 30; k > 0; --k) b += pieces[random() % pieces.size()];
    DiffOptions options;
    options.granularity = round % 2 ? DiffGranularity::kWord : DiffGranularity::kCharacter;
    options.max_work = round % 3 == 0 ? 20 : 16'000'000;
    SCOPED_TRACE(a + " / " + b);
    expect_consistent(a, b, diff_texts(a, b, options));
    options.granularity = DiffGranularity::kLetterOrDigit;
    expect_consistent(a, b, diff_texts(a, b, options), false);
  }
}

TEST(TextDiffTest, RendersMarkersOrColour) {
  const std::string article = "我们喜欢\n文章";
  const std::string result = "咱们喜欢\n文稿";
  DiffOptions options;
  options.granularity = DiffGranularity::kCharacter;
  TextDiff diff = diff_texts(article, result, options);
  EXPECT_EQ(render_diff(article, result, diff, false), "[-我-][+咱+]们喜欢\n文[-章-][+稿+]");

  const std::string multi_line = "第一行\n第二行";
  TextDiff added = diff_texts("", multi_line, options);
  EXPECT_EQ(render_diff("", multi_line, added, true), "\x1b[30;42m第一行\x1b[0m\n\x1b[30;42m第二行\x1b[0m");
  EXPECT_EQ(render_diff(multi_line, "", diff_texts(multi_line, "", options), true),
            "\x1b[31;9m第一行\x1b[0m\n\x1b[31;9m第二行\x1b[0m");
}

}  // namespace
}  // namespace yz
