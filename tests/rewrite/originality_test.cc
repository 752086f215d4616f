#include "rewrite/originality.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The measure written out the slow, obvious way: a character is copied when
// some run of `run` characters through it occurs in the article.
double reference_percent(const std::u32string& a, const std::u32string& b, std::size_t run) {
  if (a.empty() && b.empty()) return 0;
  if (a.empty() || b.empty()) return 100;
  run = std::min({run, a.size(), b.size()});
  std::vector<bool> copied(b.size(), false);
  for (std::size_t start = 0; start + run <= b.size(); ++start) {
    if (a.find(b.substr(start, run)) != std::u32string::npos) {
      std::fill(copied.begin() + start, copied.begin() + start + run, true);
    }
  }
  return 100.0 * std::count(copied.begin(), copied.end(), false) / b.size();
}

std::u32string random_text(std::mt19937& random, std::size_t length, char32_t first, int letters) {
  std::u32string s;
  for (std::size_t k = 0; k < length; ++k) s += first + random() % letters;
  return s;
}

TEST(OriginalityTest, Extremes) {
  const std::string article = "今天天气很好，我们一起去公园散步，看见了许多美丽的花朵。";
  EXPECT_EQ(originality_percent(article, article), 0.0);
  EXPECT_EQ(originality_percent(article, "明日将有大雨伴随雷电请市民注意出行安全并减少外出"), 100.0);
  // Blanks, punctuation, width and letter case are not changes.
  EXPECT_EQ(originality_percent(article, "今天 天气很好。我们一起去公园散步\n看见了许多美丽的花朵!"), 0.0);
  EXPECT_EQ(originality_percent("iPhone 15 Pro 很好用", "ｉＰＨＯＮＥ１５pro，很好用"), 0.0);
  // Short texts compare whole.
  EXPECT_EQ(originality_percent("你好", "你好"), 0.0);
  EXPECT_EQ(originality_percent("你好", "您好"), 100.0);
  // Empty cases.
  EXPECT_EQ(originality_percent("", ""), 0.0);
  EXPECT_EQ(originality_percent("，。", " "), 0.0);
  EXPECT_EQ(originality_percent(article, ""), 100.0);
  EXPECT_EQ(originality_percent("", article), 100.0);
}

TEST(OriginalityTest, HalfCopiedIsHalfOriginal) {
  const std::string kept = "我们一起去公园散步看见了许多美丽的花朵";        // 19 characters
  const std::string fresh = "明日将有大雨伴随雷电请市民注意出行安全";        // 19 characters
  EXPECT_DOUBLE_EQ(originality_percent(kept + "与众不同的结尾部分", kept + fresh), 50.0);
}

TEST(OriginalityTest, MatchesTheObviousDefinitionOnRandomTexts) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    int letters = 2 + static_cast<int>(random() % 6);  // few letters: many shared runs
    std::u32string a = random_text(random, random() % 120, U'甲', letters);
    std::u32string b = random_text(random, random() % 120, U'甲', letters);
    std::size_t run = 1 + random() % 9;
    SCOPED_TRACE(utf8_of(a) + " / " + utf8_of(b) + " run " + std::to_string(run));
    ASSERT_DOUBLE_EQ(originality_percent(utf8_of(a), utf8_of(b), static_cast<int>(run)),
                     reference_percent(a, b, run));
  }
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
