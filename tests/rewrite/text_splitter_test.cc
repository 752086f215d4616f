// Joining translated pieces back into one text: no blank in a language
// written without blanks, one where a spaced language needs it.
#include "rewrite/text_splitter.h"

#include <gtest/gtest.h>

#include <string>

namespace yz {
namespace {

TEST(JoinPieceTest, PutsABlankOnlyWhereTheTargetLanguageHasOne) {
  const struct {
    const char* left;
    const char* right;
    bool cut_at_blank;
    bool spaced;
    const char* joined;
  } cases[] = {
      // Into Chinese or Japanese: never a blank, wherever the cut was.
      {"第一句。", "网络很快。", false, false, "第一句。网络很快。"},
      {"第一句。", "网络很快。", true, false, "第一句。网络很快。"},
      {"Ends here.", "第二句", true, false, "Ends here.第二句"},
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
