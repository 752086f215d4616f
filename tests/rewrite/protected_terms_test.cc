#include "rewrite/protected_terms.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace yz {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> originals(const MaskedText& masked) {
  std::vector<std::string> out;
  for (const MaskedOccurrence& o : masked.occurrences) out.push_back(o.original);
  return out;
}

std::vector<std::string> texts_of(std::string_view text, const std::vector<ProtectedSpan>& spans) {
  std::vector<std::string> out;
  for (const ProtectedSpan& s : spans) out.emplace_back(text.substr(s.offset, s.length));
  return out;
}

// A stand-in for the translation legs: rewords the Chinese around the
// placeholders as the fake service does, and hands each placeholder to
// `mangle` (its number as the argument) to be written back the way a real
// service sometimes does.
std::string translate(std::string_view masked, const std::function<std::string(std::size_t)>& mangle,
                      bool reword = true) {
  std::string out;
  std::size_t copied = 0;
  for (const ProtectedSpan& span : find_placeholders(masked)) {
    out.append(masked.substr(copied, span.offset - copied));
    std::string token(masked.substr(span.offset, span.length));
    out += mangle(std::stoul(token.substr(3)));
    copied = span.offset + span.length;
  }
  out.append(masked.substr(copied));
  if (!reword) return out;
  for (auto [from, to] : {std::pair{"我们", "咱们"}, std::pair{"非常", "十分"}}) {
    for (std::size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, 6, to);
  }
  return out;
}

std::string reworded(std::string text) {
  return translate(text, [](std::size_t) -> std::string {
    ADD_FAILURE() << "no placeholder expected";
    return "";
  });
}

// The ways services were seen to write a placeholder back.
const std::vector<std::pair<const char*, std::function<std::string(std::size_t)>>>& manglers() {
  static const std::vector<std::pair<const char*, std::function<std::string(std::size_t)>>> all = {
      {"unchanged", [](std::size_t n) { return "[YZ" + std::to_string(n) + "]"; }},
      {"blanks inside", [](std::size_t n) { return "[ YZ " + std::to_string(n) + " ]"; }},
      {"blank between letters", [](std::size_t n) { return "[Y Z" + std::to_string(n) + "]"; }},
      {"lower case", [](std::size_t n) { return "[yz" + std::to_string(n) + "]"; }},
      {"mixed case", [](std::size_t n) { return "[Yz" + std::to_string(n) + "]"; }},
      {"lenticular", [](std::size_t n) { return "【YZ" + std::to_string(n) + "】"; }},
      {"full-width square", [](std::size_t n) { return "［YZ" + std::to_string(n) + "］"; }},
      {"full-width round", [](std::size_t n) { return "（YZ" + std::to_string(n) + "）"; }},
      {"round", [](std::size_t n) { return "(YZ" + std::to_string(n) + ")"; }},
      {"curly", [](std::size_t n) { return "{YZ" + std::to_string(n) + "}"; }},
      {"unmatched shapes", [](std::size_t n) { return "[YZ" + std::to_string(n) + "】"; }},
      {"blanks around", [](std::size_t n) { return " [YZ" + std::to_string(n) + "] "; }},
      {"ideographic blanks inside", [](std::size_t n) { return "【　YZ" + std::to_string(n) + "　】"; }},
      {"full-width letters and digits",
       [](std::size_t n) {
         std::string digits;
         for (char d : std::to_string(n)) digits += "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + d - '0'));
         return "［ＹＺ" + digits + "］";
       }},
      {"brackets dropped", [](std::size_t n) { return "YZ" + std::to_string(n); }},
      {"everything at once", [](std::size_t n) { return " 【 y z " + std::to_string(n) + " ) "; }},
  };
  return all;
}

TEST(ProtectedTermsTest, RoundTripSurvivesEveryManglingAndRewordsTheRest) {
  const std::string article =
      "我们非常喜欢华为Mate 60和iPhone 15 Pro。\n"
      "砚舟是我们的品牌，砚舟的网址是https://yanzhou.example.com/a?b=1，邮箱help@yanzhou.example.com。\n"
      "屏幕15英寸，主频3.5GHz，好评率100%，售价1,299元。";
  MaskOptions options;
  options.terms = {"砚舟", "华为Mate 60"};
  MaskedText masked = mask_protected(article, options);
  EXPECT_EQ(masked.text.find("砚舟"), std::string::npos);
  EXPECT_EQ(masked.text.find("iPhone"), std::string::npos);
  EXPECT_EQ(masked.text.find("http"), std::string::npos);
  EXPECT_EQ(masked.text.find("GHz"), std::string::npos);
  for (const auto& [name, mangle] : manglers()) {
    SCOPED_TRACE(name);
    RestoreOutcome outcome = restore_protected(translate(masked.text, mangle), masked);
    EXPECT_EQ(outcome.text, reworded(article));
    EXPECT_TRUE(outcome.complete());
    EXPECT_THAT(outcome.lost, IsEmpty());
    EXPECT_EQ(outcome.kept, masked.tallies.size());
    EXPECT_EQ(outcome.missing_placeholders, 0u);
    EXPECT_EQ(outcome.repeated_placeholders, 0u);
  }
}

TEST(ProtectedTermsTest, OverlappingTermsMergeSoTheLongestWins) {
  MaskOptions options;
  options.auto_detect = false;
  options.terms = {"苹果", "苹果手机", "手机壳", "果手"};
  MaskedText masked = mask_protected("买苹果手机壳送苹果，手机壳另购", options);
  // 苹果手机 and 手机壳 overlap: one stretch; 苹果 alone; 手机壳 alone.
  EXPECT_THAT(originals(masked), ElementsAre("苹果手机壳", "苹果", "手机壳"));
  EXPECT_EQ(masked.text, "买[YZ1]送[YZ2]，[YZ3]另购");
  // Every term is tallied as often as the article has it, inner ones included.
  ASSERT_EQ(masked.tallies.size(), 4u);
  EXPECT_EQ(masked.tallies[0].text, "苹果");
  EXPECT_EQ(masked.tallies[0].in_article, 2u);
  EXPECT_EQ(masked.tallies[2].text, "手机壳");
  EXPECT_EQ(masked.tallies[2].in_article, 2u);
  RestoreOutcome outcome = restore_protected("Buy [YZ1], get [YZ2] free; [YZ3] sold apart", masked);
  EXPECT_EQ(outcome.text, "Buy 苹果手机壳, get 苹果 free; 手机壳 sold apart");
  EXPECT_TRUE(outcome.complete());
}

TEST(ProtectedTermsTest, RepeatedTermsGetOnePlaceholderEach) {
  MaskOptions options;
  options.auto_detect = false;
  options.terms = {"砚舟", "砚舟"};
  MaskedText masked = mask_protected("砚舟砚舟，砚舟", options);
  EXPECT_EQ(masked.text, "[YZ1][YZ2]，[YZ3]");
  ASSERT_EQ(masked.tallies.size(), 1u);
  EXPECT_EQ(masked.tallies[0].in_article, 3u);
  // A service that spaced the adjacent pair apart: the article had them glued.
  RestoreOutcome outcome = restore_protected("[YZ1] [YZ2]，[YZ3]", masked);
  EXPECT_EQ(outcome.text, "砚舟砚舟，砚舟");
  EXPECT_TRUE(outcome.complete());
}

TEST(ProtectedTermsTest, LatinTermsMatchWholeWordsOnly) {
  struct Case {
    const char* article;
    const char* term;
    const char* masked;
  };
  const Case cases[] = {
      {"用app下单，apple不算", "app", "用[YZ1]下单，apple不算"},
      {"myapp和app", "app", "myapp和[YZ1]"},
      {"iPhone 15很好", "iPhone 15", "[YZ1]很好"},
      {"iPhone 155不是", "iPhone 15", "iPhone 155不是"},
      {"C++很难", "C++", "[YZ1]很难"},
      {"小米14发布", "小米", "[YZ1]14发布"},  // no Latin edge: plain substring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article);
    MaskOptions options;
    options.auto_detect = false;
    options.terms = {c.term};
    EXPECT_EQ(mask_protected(c.article, options).text, c.masked);
  }
}

// The engine masks the whole article and then cuts it into chunks that are
// translated apart; a cut anywhere outside a placeholder must not matter.
TEST(ProtectedTermsTest, TermsAtChunkEdgesComeBackWhereverTheTextIsCut) {
  const std::string article = "砚舟开头。我们的砚舟，\n砚舟！iPhone 15在中间。结尾是砚舟";
  MaskOptions options;
  options.terms = {"砚舟"};
  MaskedText masked = mask_protected(article, options);
  std::vector<ProtectedSpan> placeholders = find_placeholders(masked.text);
  ASSERT_EQ(placeholders.size(), masked.occurrences.size());
  for (const ProtectedSpan& p : placeholders) {
    std::string_view token(masked.text.data() + p.offset, p.length);
    // Nothing a splitter cuts at.
    EXPECT_EQ(token.find_first_of(" \t\n.,;!?"), std::string_view::npos) << token;
  }
  for (std::size_t pick : {std::size_t{3}, manglers().size() - 1}) {
    const auto& [name, mangle] = manglers()[pick];
    for (std::size_t cut = 0; cut <= masked.text.size(); ++cut) {
      bool inside = false;
      for (const ProtectedSpan& p : placeholders) {
        inside = inside || (cut > p.offset && cut < p.offset + p.length);
      }
      if (inside || (cut < masked.text.size() && (masked.text[cut] & 0xC0) == 0x80)) continue;
      // Rewording is left out: a cut through 我们 would stop it.
      std::string joined =
          translate(masked.text.substr(0, cut), mangle, false) + translate(masked.text.substr(cut), mangle, false);
      RestoreOutcome outcome = restore_protected(joined, masked);
      EXPECT_EQ(outcome.text, article) << name << ", cut at " << cut;
      EXPECT_TRUE(outcome.complete());
    }
  }
}

TEST(ProtectedTermsTest, LostRepeatedAndStrayPlaceholdersAreReported) {
  MaskOptions options;
  options.auto_detect = false;
  options.terms = {"砚舟", "锁定词"};
  MaskedText masked = mask_protected("砚舟和锁定词", options);
  ASSERT_EQ(masked.text, "[YZ1]和[YZ2]");

  RestoreOutcome dropped = restore_protected("和[YZ2]", masked);
  EXPECT_THAT(dropped.lost, ElementsAre("砚舟"));
  EXPECT_EQ(dropped.kept, 1u);
  EXPECT_EQ(dropped.missing_placeholders, 1u);
  EXPECT_FALSE(dropped.complete());
  // Where each original went back: only a placeholder that came back once
  // says where its text is.
  EXPECT_THAT(dropped.restored_at, ElementsAre(RestoreOutcome::kNotRestored, std::string("和").size()));

  // Damaged beyond recognition counts as lost too, and the damage stays visible.
  RestoreOutcome damaged = restore_protected("[YX1]和[YZ2]", masked);
  EXPECT_EQ(damaged.text, "[YX1]和锁定词");
  EXPECT_THAT(damaged.lost, ElementsAre("砚舟"));

  RestoreOutcome twice = restore_protected("[YZ1][YZ1]和[YZ2]", masked);
  EXPECT_EQ(twice.text, "砚舟砚舟和锁定词");
  EXPECT_THAT(twice.lost, IsEmpty());
  EXPECT_THAT(twice.repeated, ElementsAre("砚舟"));
  EXPECT_EQ(twice.repeated_placeholders, 1u);
  EXPECT_THAT(twice.restored_at, ElementsAre(RestoreOutcome::kNotRestored, std::string("砚舟砚舟和").size()));
  // Reordered, its brackets dropped and blanks added by the service.
  RestoreOutcome moved = restore_protected("（YZ2） 和 [YZ1]", masked);
  EXPECT_EQ(moved.text, "锁定词和砚舟");
  ASSERT_EQ(moved.restored_at.size(), 2u);
  EXPECT_EQ(moved.text.substr(moved.restored_at[0], std::string("砚舟").size()), "砚舟");
  EXPECT_EQ(moved.text.substr(moved.restored_at[1], std::string("锁定词").size()), "锁定词");

  RestoreOutcome stray = restore_protected("[YZ1]和[YZ2][YZ7]", masked);
  EXPECT_EQ(stray.text, "砚舟和锁定词[YZ7]");
  EXPECT_EQ(stray.stray_placeholders, 1u);
  EXPECT_FALSE(stray.complete());

  EXPECT_EQ(lost_terms_message(dropped), "锁定词未能保留：砚舟");
  EXPECT_EQ(lost_terms_message(restore_protected("和", masked)), "锁定词未能保留：砚舟、锁定词");
  EXPECT_EQ(lost_terms_message(stray), "1 处占位符无法还原");
  EXPECT_EQ(lost_terms_message(restore_protected("[YZ1]和[YZ2]", masked)), "");

  // A service that wrote the term out itself lost nothing.
  RestoreOutcome spelled = restore_protected("砚舟和[YZ2]", masked);
  EXPECT_THAT(spelled.lost, IsEmpty());
  EXPECT_EQ(spelled.missing_placeholders, 1u);
}

TEST(ProtectedTermsTest, ArticleTextShapedLikeAPlaceholderIsKeptAsItIs) {
  MaskOptions options;
  options.auto_detect = false;
  options.terms = {"砚舟"};
  const std::string article = "见[YZ1]和（yz 2）及砚舟";
  MaskedText masked = mask_protected(article, options);
  EXPECT_EQ(masked.text, "见[YZ1]和[YZ2]及[YZ3]");
  EXPECT_THAT(originals(masked), ElementsAre("[YZ1]", "（yz 2）", "砚舟"));
  EXPECT_EQ(restore_protected(masked.text, masked).text, article);
}

// Whatever the article and the terms, restoring a text the service did not
// change gives the article back byte for byte and loses nothing. Each case
// once went wrong, in one direction or both: brackets kept around a
// placeholder because the neighbouring term held one, look-alikes that only
// read as placeholders once their neighbours were masked.
TEST(ProtectedTermsTest, RestoringTheMaskedTextGivesTheArticleBack) {
  struct Case {
    const char* article;
    std::vector<std::string> terms;
    std::vector<ProtectedSpan> extra_spans;
  };
  const Case cases[] = {
      {"今天<<<<FFF的", {"<<<"}, {}},
      {"Y<<<<FFF", {"<<<"}, {}},
      {"1Y2][Z]", {"]", "。"}, {}},
      {"[YZ1]）2>>", {">", "[-"}, {}},
      {"[>y]\xE3\x80\x90"
       "2]",
       {"\x80"},
       {}},                      // a term that is part of a character
      {"ＱＹＺ１", {"Ｑ"}, {}},  // a bare look-alike once "Ｑ" is masked
      {"(YZ1Q)", {}, {{4, 1}}},  // "(YZ1" reads as one once "Q" is masked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article);
    MaskOptions options;
    options.terms = c.terms;
    options.extra_spans = c.extra_spans;
    for (bool auto_detect : {false, true}) {
      options.auto_detect = auto_detect;
      MaskedText masked = mask_protected(c.article, options);
      RestoreOutcome outcome = restore_protected(masked.text, masked);
      EXPECT_EQ(outcome.text, c.article) << masked.text;
      EXPECT_TRUE(outcome.complete()) << lost_terms_message(outcome);
      EXPECT_EQ(outcome.missing_placeholders, 0u);
      EXPECT_EQ(find_placeholders(masked.text).size(), masked.occurrences.size());
    }
  }
}

// A placeholder the service broke so that it could stand for two is put
// back as neither: its term is reported lost, never replaced by another.
TEST(ProtectedTermsTest, AnAmbiguousPlaceholderIsLostNotGuessed) {
  MaskOptions options;
  options.auto_detect = false;
  for (int k = 1; k <= 12; ++k) options.terms.push_back("词" + std::to_string(k) + "号");
  std::string article;
  for (const std::string& term : options.terms) article += term + "，";
  MaskedText masked = mask_protected(article, options);
  ASSERT_EQ(masked.occurrences.size(), 12u);
  std::string translated = masked.text;
  translated.replace(translated.find("[YZ12]"), 6, "[YZ1 2]");
  RestoreOutcome outcome = restore_protected(translated, masked);
  EXPECT_THAT(outcome.lost, ElementsAre("词12号"));
  EXPECT_THAT(outcome.repeated, IsEmpty());
  EXPECT_EQ(outcome.missing_placeholders, 1u);
  EXPECT_NE(outcome.text.find("[YZ1 2]"), std::string::npos);
}

TEST(ProtectedTermsTest, TrimAddedBlanksKeepsWhatTheArticleHad) {
  using enum GapNeighbour;
  struct Case {
    const char* gap;
    GapNeighbour before;
    GapNeighbour after;
    const char* kept;
  };
  const Case cases[] = {
      // Blanks only: gone between hugging placeholders or at the text's edge...
      {" ", kHugging, kHugging, ""},
      {" \xE3\x80\x80", kTextEdge, kHugging, ""},
      {"\xC2\xA0 ", kHugging, kTextEdge, ""},
      // ...kept where the article had one, next to a stray, or as the whole text.
      {" ", kSpaced, kHugging, " "},
      {" ", kHugging, kSpaced, " "},
      {"  ", kTextEdge, kTextEdge, "  "},
      {"", kHugging, kHugging, ""},
      // Blanks between a hugging placeholder and a wide character or a line break go.
      {" 拍照 ", kHugging, kHugging, "拍照"},
      {" \n下一行", kHugging, kTextEdge, "\n下一行"},
      {" （注）", kHugging, kSpaced, "（注）"},
      // Before a Latin word or next to a spaced placeholder they are the text's own.
      {" now ", kHugging, kHugging, " now "},
      {" 拍照 ", kSpaced, kSpaced, " 拍照 "},
      {" 拍照 ", kTextEdge, kTextEdge, " 拍照 "},
      {" 拍 now", kHugging, kHugging, "拍 now"},
      // A broken character is not wide.
      {" \xE7\xA0", kHugging, kHugging, " \xE7\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("[") + c.gap + "]");
    std::string_view gap = c.gap;
    std::string_view kept = trim_added_blanks(gap, c.before, c.after);
    EXPECT_EQ(kept, c.kept);
    // A view into the gap, never a copy.
    EXPECT_TRUE(kept.empty() || (kept.data() >= gap.data() && kept.data() + kept.size() <= gap.data() + gap.size()));
  }
}

TEST(ProtectedTermsTest, BlanksAddedNextToChineseGoUnlessTheArticleHadThem) {
  struct Case {
    const char* article;
    const char* translated;
    const char* restored;
  };
  const Case cases[] = {
      {"用iPhone拍照", "用 [YZ1] 拍照", "用iPhone拍照"},
      {"用 iPhone 拍照", "用 [YZ1] 拍照", "用 iPhone 拍照"},
      {"用iPhone拍照", "Shoot with [YZ1] now", "Shoot with iPhone now"},
      {"用iPhone。", "用 [YZ1] 。", "用iPhone。"},
      {"iPhone拍照", "[YZ1] 拍照", "iPhone拍照"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article);
    MaskedText masked = mask_protected(c.article, MaskOptions{});
    ASSERT_EQ(masked.occurrences.size(), 1u);
    EXPECT_EQ(restore_protected(c.translated, masked).text, c.restored);
  }
}

// A service that drops the placeholder's own brackets leaves the article's
// brackets around it, which must not be swallowed.
TEST(ProtectedTermsTest, TheArticlesBracketsAroundATermStay) {
  struct Case {
    const char* article;
    const char* translated;
    const char* restored;
  };
  const Case cases[] = {
      {"（砚舟）出品", "（YZ1）出品", "（砚舟）出品"}, {"（砚舟）出品", "（[YZ1]）出品", "（砚舟）出品"},
      {"（砚舟）出品", "([YZ1])出品", "(砚舟)出品"},   {"（砚舟）出品", "（【YZ1】）出品", "（砚舟）出品"},
      {"【砚舟】出品", "[YZ1]出品", "[砚舟]出品"},     {"见砚舟出品", "见（YZ1）出品", "见砚舟出品"},
      {"见砚舟）", "见（YZ1）", "见砚舟）"},
  };
  MaskOptions options;
  options.auto_detect = false;
  options.terms = {"砚舟"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.article) + " <- " + c.translated);
    MaskedText masked = mask_protected(c.article, options);
    RestoreOutcome outcome = restore_protected(c.translated, masked);
    EXPECT_EQ(outcome.text, c.restored);
    EXPECT_TRUE(outcome.complete());
  }
}

TEST(ProtectedTermsTest, AutoDetectionFindsWhatTranslationMangles) {
  struct Case {
    const char* text;
    std::vector<std::string> protected_texts;
  };
  const Case cases[] = {
      {"访问https://example.com/a_b?x=1。", {"https://example.com/a_b?x=1"}},
      {"见(www.example.com)", {"www.example.com"}},
      {"see http://example.com/wiki/A_(b)，", {"see", "http://example.com/wiki/A_(b)"}},
      {"写信给zhang.san+news@mail.example.cn吧", {"zhang.san+news@mail.example.cn"}},
      {"屏幕15英寸，3.5GHz，100%，1,299元，36℃", {"15英寸", "3.5GHz", "100%", "1,299元", "36℃"}},
      {"新款iPhone 15 Pro Max和Wi-Fi 6、C++、5G", {"iPhone 15 Pro Max", "Wi-Fi 6", "C++", "5G"}},
      {"2024年有3个A股", {}},  // plain numbers and lone letters stay translatable
      {"登录 admin 后访问 https://x.example.org", {"admin", "https://x.example.org"}},
      {"没有英文", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texts_of(c.text, detect_auto_spans(c.text)), c.protected_texts);
  }
}

TEST(ProtectedTermsTest, CallerSpansAreMaskedAndSwallowTermsInsideThem) {
  const std::string article = "<b>砚舟</b>和<a href=\"x\">链接</a>砚舟";
  MaskOptions options;
  options.auto_detect = false;
  options.terms = {"砚舟"};
  // Inline tags as the markup support hands them over, one past the end.
  const std::string open_a = "<a href=\"x\">";
  options.extra_spans = {{0, 3},
                         {article.find("</b>"), 4},
                         {article.find(open_a), open_a.size()},
                         {article.find("</a>"), 4},
                         {article.size() - 2, 10}};
  MaskedText masked = mask_protected(article, options);
  EXPECT_EQ(masked.text, "[YZ1][YZ2][YZ3]和[YZ4]链接[YZ5][YZ6]");
  EXPECT_EQ(masked.occurrences[5].original, "砚舟");
  RestoreOutcome outcome = restore_protected(masked.text, masked);
  EXPECT_EQ(outcome.text, article);
  EXPECT_TRUE(outcome.complete());
}

TEST(ProtectedTermsTest, NothingToProtectLeavesTheTextAlone) {
  MaskOptions options;
  options.terms = {"砚舟", ""};
  MaskedText masked = mask_protected("普通的一句话。", options);
  EXPECT_EQ(masked.text, "普通的一句话。");
  EXPECT_THAT(masked.occurrences, IsEmpty());
  RestoreOutcome outcome = restore_protected("一句普通的话。", masked);
  EXPECT_EQ(outcome.text, "一句普通的话。");
  EXPECT_TRUE(outcome.complete());
  EXPECT_EQ(restore_protected("", mask_protected("", options)).text, "");
}

TEST(ProtectedTermsTest, TermListsAreTrimmedAndDeduplicated) {
  EXPECT_THAT(parse_term_list("\xEF\xBB\xBF砚舟\r\n  iPhone 15 \n\n　锁定词　\n砚舟\n\t\n"),
              ElementsAre("砚舟", "iPhone 15", "锁定词"));
  // In the file form a comma belongs to the term.
  EXPECT_THAT(parse_term_list("Hello, World"), ElementsAre("Hello, World"));
  EXPECT_THAT(parse_term_option("词1,词2，词3, 词1,,，"), ElementsAre("词1", "词2", "词3"));
  EXPECT_THAT(parse_term_option(""), IsEmpty());
  EXPECT_THAT(merge_term_lists({"甲", "乙"}, {"乙", "丙", "甲", "丁"}), ElementsAre("甲", "乙", "丙", "丁"));
}

// Random articles built from terms, filler and placeholder look-alikes: every
// mangling restores the article exactly.
TEST(ProtectedTermsTest, RandomArticlesRoundTrip) {
  const std::vector<std::string> pieces = {
      "砚舟",  "舟山", "的", "。",   "，",   "iPhone", " ",  "15",   "英寸",     "Y",
      "Z",     "[",    "]",  "我们", "非常", "\n",     "好", "\xFF", "\xE7\xA0", "https://a.example/b",
      "a@b.cn"};
  std::mt19937 random(7);
  MaskOptions options;
  options.terms = {"砚舟", "舟山", "砚舟山"};
  for (int round = 0; round < 300; ++round) {
    std::string article;
    int length = std::uniform_int_distribution<int>(0, 40)(random);
    for (int k = 0; k < length; ++k) article += pieces[random() % pieces.size()];
    options.auto_detect = round % 2 == 0;
    MaskedText masked = mask_protected(article, options);
    // Bare tokens are left out: "YZ3" glued to a Latin letter of the
    // article cannot be told from a word.
    std::size_t pick;
    do {
      pick = random() % manglers().size();
    } while (std::string_view(manglers()[pick].first) == "brackets dropped");
    const auto& [name, mangle] = manglers()[pick];
    SCOPED_TRACE(std::string(name) + ": " + article);
    RestoreOutcome outcome = restore_protected(masked.text, masked);
    ASSERT_EQ(outcome.text, article);
    ASSERT_TRUE(outcome.complete());
    // Mangled placeholders come back whole; blanks around them may not.
    RestoreOutcome mangled = restore_protected(translate(masked.text, mangle), masked);
    ASSERT_THAT(mangled.lost, IsEmpty());
    ASSERT_EQ(mangled.missing_placeholders, 0u);
  }
}

// Random articles and random term lists drawn from brackets, blanks,
// look-alikes and broken bytes: restoring the masked text is the identity.
TEST(ProtectedTermsTest, RandomTermListsRestoreExactly) {
  const std::vector<std::string> pieces = {
      "[",    "]",  "(", "）", "【",       "<",    ">",  "Y",     "Z", "y", "ＹＺ", "1", "１", "2", " ", "\xE3\x80\x80",
      "砚舟", "的", "Q", "\n", "\xE3\x80", "\x80", "YZ", "[YZ1]", "-", "。"};
  std::mt19937 random(23);
  for (int round = 0; round < 2000; ++round) {
    std::string article;
    for (int k = std::uniform_int_distribution<int>(0, 24)(random); k > 0; --k) {
      article += pieces[random() % pieces.size()];
    }
    MaskOptions options;
    options.auto_detect = random() % 2 == 0;
    for (int t = random() % 4; t > 0; --t) {
      std::string term;
      for (int k = 1 + random() % 3; k > 0; --k) term += pieces[random() % pieces.size()];
      options.terms.push_back(term);
    }
    if (!article.empty() && random() % 3 == 0) {
      options.extra_spans.push_back({random() % article.size(), 1 + random() % 4});
    }
    MaskedText masked = mask_protected(article, options);
    RestoreOutcome outcome = restore_protected(masked.text, masked);
    ASSERT_EQ(outcome.text, article) << masked.text;
    ASSERT_TRUE(outcome.complete()) << article;
  }
}

}  // namespace
}  // namespace yz
