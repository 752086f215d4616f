// The splitter: counting malformed text, cutting it within the limit, and
// joining translated pieces back into one text.
#include "rewrite/text_splitter.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

// A malformed byte is one character of its own: it never swallows the bytes
// after it, so counts stay true and a line break or sentence mark behind it
// is still seen.
TEST(TextSplitterTest, MalformedBytesCountOneEach) {
  struct Case {
    std::string_view text;
    std::size_t code_points;
    std::size_t utf16_units;
  };
  const Case cases[] = {
      {"砚舟", 2, 2},
      {"😀", 1, 2},
      {"\xF7\n。A", 4, 4},  // a lead byte that is no lead at all
      {"\xE3\x80"
       "A",
       3, 3},                      // a character cut short
      {"\xF0\x9F\x98", 3, 3},      // a four-byte character cut short
      {"\xF0\x80\x80\x80", 4, 4},  // overlong
      {"\xED\xA0\x80", 3, 3},      // a surrogate written in UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(code_point_count(c.text), c.code_points);
    EXPECT_EQ(utf16_length(c.text), c.utf16_units);
  }
}

std::vector<std::string> pieces(std::string_view text, std::size_t max_units) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  std::vector<std::size_t> cuts = split_points(text, max_units);
  cuts.push_back(text.size());
  for (std::size_t cut : cuts) {
    out.emplace_back(text.substr(begin, cut - begin));
    begin = cut;
  }
  return out;
}

TEST(TextSplitterTest, MalformedBytesNeitherHideCutsNorStretchPieces) {
  // Found by the fuzzer: the bad lead took the three bytes after it for its
  // own, and a cut fell inside them, leaving a piece of three units.
  const std::string_view garbled("\x10\xF7\x10\x00\x00\x00", 6);
  for (const std::string& piece : pieces(garbled, 2)) EXPECT_LE(utf16_length(piece), 2u) << piece;
  // The sentence end after a bad lead byte is where the cut goes.
  EXPECT_EQ(pieces("甲乙\xF5。丙丁戊己庚辛", 6), (std::vector<std::string>{"甲乙\xF5。", "丙丁戊己庚辛"}));
}

TEST(JoinPieceTest, PutsABlankOnlyWhereTheTargetLanguageOrItsWordsHaveOne) {
  const struct {
    const char* left;
    const char* right;
    bool cut_at_blank;
    bool spaced;
    const char* joined;
  } cases[] = {
      // Into Chinese or Japanese: no blank, wherever the cut was,
      {"第一句。", "网络很快。", false, false, "第一句。网络很快。"},
      {"第一句。", "网络很快。", true, false, "第一句。网络很快。"},
      {"Ends here.", "第二句", true, false, "Ends here.第二句"},
      {"型号 iPhone 15", "Pro 很快", false, false, "型号 iPhone 15Pro 很快"},
      // but where the source was cut at a blank and Latin words still meet.
      {"型号 iPhone 15", "Pro 很快", true, false, "型号 iPhone 15 Pro 很快"},
      {"It ends.", "Next one", true, false, "It ends. Next one"},
      {"It ends.", "[YZ3] goes", true, false, "It ends. [YZ3] goes"},
      {"型号 [YZ1]", "[YZ2] 很快", true, false, "型号 [YZ1] [YZ2] 很快"},
      {"第一句。", "[YZ2]很快", true, false, "第一句。[YZ2]很快"},
      {"型号 [YZ1]", "很快", true, false, "型号 [YZ1]很快"},
      // Into a spaced language: where the source was cut at a blank,
      {"first part", "second part", true, true, "first part second part"},
      {"字~~。~~", "网~~络~~", true, true, "字~~。~~ 网~~络~~"},
      // where words meet (a cut in Chinese falls between English words),
      {"The network is fast.", "It is cheap.", false, true, "The network is fast. It is cheap."},
      {"Über", "Straße", false, true, "Über Straße"},
      {"ends with a comma,", "and goes on", false, true, "ends with a comma, and goes on"},
      // and nowhere else: a cut among signs adds no blank the source lacked.
      {"字~~。~~", "网~~络~~", false, true, "字~~。~~网~~络~~"},
      {"EN<一>", "EN<二>", false, true, "EN<一>EN<二>"},
      {"word", "。", false, true, "word。"},
  };
  for (const auto& c : cases) {
    std::string joined = c.left;
    join_piece(joined, c.right, c.cut_at_blank, c.spaced);
    EXPECT_EQ(joined, c.joined) << c.left << " | " << c.right;
  }
}

TEST(JoinPieceTest, TheFirstPieceAndEmptyPiecesAddNoBlank) {
  std::string joined;
  join_piece(joined, "alpha", true, true);
  EXPECT_EQ(joined, "alpha");
  join_piece(joined, "", true, true);
  EXPECT_EQ(joined, "alpha");
}

}  // namespace
}  // namespace yz
