#include "rewrite/originality.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rewrite/utf8_cursor.h"

namespace yz {
namespace {

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string utf8_of(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) out += utf8_of(c);
  return out;
}

// The measure written out the slow, obvious way, for texts of counted
// characters only: the share of the result outside a longest common
// subsequence with the article.
double reference_percent(const std::u32string& a, const std::u32string& b) {
  if (a.empty() && b.empty()) return 0;
  if (b.empty()) return 100;
  std::vector<std::size_t> row(b.size() + 1, 0);
  std::vector<std::size_t> next(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      next[j] = a[i - 1] == b[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
    }
    std::swap(row, next);
  }
  return 100.0 * static_cast<double>(b.size() - row[b.size()]) / static_cast<double>(b.size());
}

std::u32string random_text(std::mt19937& random, std::size_t length, char32_t first, int letters) {
  std::u32string s;
  for (std::size_t k = 0; k < length; ++k) s += first + random() % letters;
  return s;
}

TEST(OriginalityTest, PairsOfArticleAndResult) {
  const std::string article = "今天天气很好，我们一起去公园散步，看见了许多美丽的花朵。";
  struct Case {
    std::string article;
    std::string result;
    double low;
    double high;
  };
  const Case cases[] = {
      {article, article, 0, 0},
      {article, "明日将有大雨伴随雷电请市民注意出行安全并减少外出", 100, 100},
      // Four characters in eight kept: 们今 and 高兴.
      {"我们今天非常高兴。", "咱们今日十分高兴。", 40, 60},
      {"你好", "您好", 50, 50},
      // Blanks, punctuation, line breaks, width and letter case are not changes.
      {article, "今天 天气很好。我们一起去公园散步\n看见了许多美丽的花朵!", 0, 0},
      {"iPhone 15 Pro 很好用", "ｉＰＨＯＮＥ１５pro，很好用", 0, 0},
      {"第一段。\n\n第二段。", "第一段，第二段", 0, 0},
      // Kept characters count wherever they stand, in order.
      {"甲乙丙丁", "甲X乙Y丙Z丁", 300.0 / 7, 300.0 / 7},
      {"甲乙丙丁", "丁丙乙甲", 75, 75},
      // Invalid bytes and symbols count on neither side.
      {"好\xFF好", "好\xE7\xA0好★", 0, 0},
      // Empty and punctuation-only texts.
      {"", "", 0, 0},
      {"，。", " ", 0, 0},
      {"，。！", "……", 0, 0},
      {article, "", 100, 100},
      {article, "。。。", 100, 100},
      {"", article, 100, 100},
      {"……", "新的", 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article + " -> " + c.result);
    double score = originality_percent(c.article, c.result);
    EXPECT_GE(score, c.low - 1e-9);
    EXPECT_LE(score, c.high + 1e-9);
  }
}

TEST(OriginalityTest, HalfCopiedIsHalfOriginal) {
  const std::string kept = "我们一起去公园散步看见了许多美丽的花朵";   // 19 characters
  const std::string fresh = "明日将有大雨伴随雷电请市民注意出行安全";  // 19 characters
  EXPECT_DOUBLE_EQ(originality_percent(kept + "与众不同的结尾部分", kept + fresh), 50.0);
}

TEST(OriginalityTest, MatchesTheObviousDefinitionOnRandomTexts) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    int letters = 2 + static_cast<int>(random() % 6);  // few letters: many shared ones
    std::u32string a = random_text(random, random() % 120, U'甲', letters);
    std::u32string b = random_text(random, random() % 120, U'甲', letters);
    SCOPED_TRACE(utf8_of(a) + " / " + utf8_of(b));
    ASSERT_DOUBLE_EQ(originality_percent(utf8_of(a), utf8_of(b)), reference_percent(a, b));
  }
}

// Reworded as a round trip does: about one character in `one_in` replaced
// by one the article does not have, and a few inserted.
std::u32string reworded(const std::u32string& article, std::mt19937& random, int one_in) {
  std::u32string out;
  for (char32_t c : article) {
    if (c >= U'甲' && random() % one_in == 0) {
      out += static_cast<char32_t>(U'あ' + random() % 80);
    } else {
      out += c;
    }
    if (random() % 50 == 0) out += U'い';
  }
  return out;
}

std::u32string counted(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s)
    if (c != U'。' && c != U'\n') out += c;
  return out;
}

// Past the comparison's limit the score is made of smaller comparisons
// (paragraphs, then the passages between shared stretches of a paragraph):
// it stays close to the exact one for a rewrite, and whatever is compared
// coarsely counts as new, so it is never lower.
TEST(OriginalityTest, LongTextsAreComparedInPiecesAndNeverScoreLower) {
  std::mt19937 random(3);
  std::u32string article;
  for (int paragraph = 0; paragraph < 6; ++paragraph) article += random_text(random, 30, U'甲', 8) + U"。\n";
  std::u32string result = reworded(article, random, 15);
  double exact = originality_percent(utf8_of(article), utf8_of(result));
  EXPECT_DOUBLE_EQ(exact, reference_percent(counted(article), counted(result)));
  // One paragraph pair (about 30 x 31) fits; the whole does not.
  EXPECT_DOUBLE_EQ(originality_percent(utf8_of(article), utf8_of(result), 1000), exact);
  for (std::size_t max_work : {200, 60, 20, 1}) {
    EXPECT_GE(originality_percent(utf8_of(article), utf8_of(result), max_work), exact) << max_work;
  }

  // One paragraph of 3,000 characters: nine million pairs, over the limit.
  std::u32string long_article = random_text(random, 3000, U'一', 3000);
  std::u32string long_result = reworded(long_article, random, 9);
  double long_exact = reference_percent(long_article, long_result);
  double long_score = originality_percent(utf8_of(long_article), utf8_of(long_result));
  EXPECT_GE(long_score, long_exact);
  EXPECT_LE(long_score, long_exact + 2);

  // Nothing found once on each side to compare between: the pair is new
  // whole, though half of it is kept.
  std::u32string ab;
  std::u32string ac;
  for (int k = 0; k < 20; ++k) ab += U"甲乙", ac += U"甲丙";
  EXPECT_DOUBLE_EQ(originality_percent(utf8_of(ab), utf8_of(ac)), 50.0);
  EXPECT_DOUBLE_EQ(originality_percent(utf8_of(ab), utf8_of(ac), 100), 100.0);
}

// More change never lowers the score: starting from the article itself, each
// step replaces a character of the result or inserts one, with a character
// the article does not hold.
TEST(OriginalityTest, MoreChangeNeverLowersTheScore) {
  std::mt19937 random(5);
  for (int round = 0; round < 60; ++round) {
    std::u32string article = random_text(random, 20 + random() % 400, U'一', 3 + random() % 20);
    std::u32string result = article;
    double last = originality_percent(utf8_of(article), utf8_of(result));
    ASSERT_EQ(last, 0.0);
    for (int step = 0; step < 80 && !result.empty(); ++step) {
      char32_t fresh = U'あ' + random() % 40;  // never in the article
      std::size_t at = random() % (result.size() + 1);
      if (random() % 2 == 0 && at < result.size()) {
        result[at] = fresh;
      } else {
        result.insert(result.begin() + at, fresh);
      }
      double score = originality_percent(utf8_of(article), utf8_of(result));
      ASSERT_GE(score, last) << "round " << round << " step " << step;
      last = score;
    }
  }
}

// The 对比 marks come from the same comparison as the score: a result that
// differs only in blanks, line breaks or punctuation has no mark and scores
// 0; otherwise the marked letters, digits and ideographs are the score's
// share of new ones, on either side of the comparison's limit.
TEST(OriginalityTest, TheCompareMarksAgreeWithTheScore) {
  struct Case {
    std::string article, result;
    bool marked;        // anything marked changed or deleted
    const char* plain;  // render_diff without colour, or nullptr
  };
  const std::string long_article = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "我们的文章非常好，第" + std::to_string(i) + "段。\n";
    return text;
  }();
  std::string long_result = long_article;
  for (std::size_t at = long_result.find("，"); at != std::string::npos; at = long_result.find("，", at + 1)) {
    long_result.replace(at, 3, ", ");
  }
  const Case cases[] = {
      {"我们的文章，非常好。\n第二段", "我们的文章, 非常好!\n\n第二段 ", false, "我们的文章, 非常好!\n\n第二段 "},
      {"Ｈｅｌｌｏ，ＷＯＲＬＤ１２３。", "hello, world 123.", false, "hello, world 123."},
      {"“引号”与（括号）", "\"引号\"与(括号)", false, nullptr},
      {long_article, long_result, false, nullptr},
      {"我们的文章", "咱们的文稿", true, "[-我-][+咱+]们的文[-章-][+稿+]"},
      {"我们今天非常高兴。", "咱们今日十分高兴。", true, nullptr},
      {"价格是100元", "价格是200元", true, "价格是[-1-][+2+]00元"},
      {long_article, long_result + "新加的一段。\n", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article.substr(0, 60) + " -> " + c.result.substr(0, 60));
    for (std::size_t max_work : {DiffOptions{}.max_work, std::size_t{64}}) {
      SCOPED_TRACE(max_work);
      const TextDiff diff = originality_diff(c.article, c.result, true, max_work);
      std::size_t counted = 0, changed_counted = 0;
      bool marked = false;
      for (const DiffSpan& span : diff.spans) {
        if (span.kind == DiffKind::kDeleted) {
          marked = true;
          continue;
        }
        const std::string_view text = std::string_view(c.result).substr(span.offset, span.length);
        std::size_t n = 0;
        for (std::size_t i = 0; i < text.size();) n += letter_or_digit_key(utf8::next(text, i)) != 0;
        counted += n;
        if (span.kind == DiffKind::kChanged) {
          marked = true;
          changed_counted += n;
        }
      }
      if (max_work == DiffOptions{}.max_work) EXPECT_EQ(marked, c.marked);
      const double score = originality_percent(c.article, c.result, max_work);
      if (!marked) EXPECT_EQ(score, 0.0);
      ASSERT_GT(counted, 0u);
      EXPECT_DOUBLE_EQ(score, 100.0 * static_cast<double>(changed_counted) / static_cast<double>(counted));
      if (c.plain && max_work == DiffOptions{}.max_work)
        EXPECT_EQ(render_diff(c.article, c.result, diff, false), c.plain);
    }
  }
  // The score of the second changed pair, for a fixed point: 们今高兴 kept.
  EXPECT_DOUBLE_EQ(originality_percent("我们今天非常高兴。", "咱们今日十分高兴。"), 50.0);
}

TEST(OriginalityTest, Formatting) {
  EXPECT_EQ(format_originality(78.9), "原创度：78%");
  EXPECT_EQ(format_originality(99.99), "原创度：99%");
  EXPECT_EQ(format_originality(100.0), "原创度：100%");
  EXPECT_EQ(format_originality(0.0), "原创度：0%");
  EXPECT_EQ(format_percent(-3), "0%");
  EXPECT_EQ(format_percent(250), "100%");
}

}  // namespace
}  // namespace yz
