// 原创度: how different a rewrite is from its article, as a percentage from
// 0 (the result is the article) to 100 (nothing shared).
//
// The measure is the one duplicate detectors apply to Chinese text: a stretch
// counts as copied when it lies inside a run of kOriginalityRun consecutive
// characters that also occurs, character for character, in the article. The
// score is the share of the result's characters that are not copied.
//   - Only letters, digits and ideographs count: blanks, line breaks and
//     punctuation are skipped on both sides (swapping "，" for "," or
//     re-breaking lines changes nothing), full-width Latin letters and digits
//     read as their ASCII forms and Latin letters ignore case.
//   - kOriginalityRun is 8: runs of two to four characters are shared by any
//     two texts on one subject (common words and phrases), while detectors
//     that wait for a whole sentence (13 or more) miss a lightly reworded
//     copy; eight is about one clause.
//   - When either text has fewer counted characters than that, the run
//     length is the shorter of the two lengths, so a short text equal to its
//     article still scores 0.
//   - Empty cases: no counted characters on either side: 0. A result without
//     counted characters but an article with some: 100 (nothing is shared). An
//     article without counted characters but a result with some: 100.
// Monotone: changing a character of the result into, or inserting, a
// character the article does not contain never lowers the score. (Every run
// through that character stops occurring in the article and every other run
// is unchanged, so the copied characters can only become fewer; an insertion
// adds one uncopied character to both the count and the total.) Deleting
// characters has no such promise: deleting an inserted character undoes a
// change.
// Time and memory are linear in the lengths: one pass over the article fills
// a hash set of its runs, one pass over the result looks each run up (a
// match is confirmed character by character, so hash collisions never count).
// Texts are read up to their first 0xFFFF0000 counted characters.
// Pure; safe on any thread. Invalid UTF-8 bytes read as U+FFFD.
#ifndef YANZHOU_REWRITE_ORIGINALITY_H_
#define YANZHOU_REWRITE_ORIGINALITY_H_

#include <string>
#include <string_view>

namespace yz {

inline constexpr int kOriginalityRun = 8;

// The score in [0, 100]. `run` other than the default is for tests and
// benchmarks; values below 1 read as 1.
double originality_percent(std::string_view article, std::string_view result,
                           int run = kOriginalityRun);

// The whole percent, rounded down so that 100 means nothing at all is shared:
// "78%" (UTF-8). Outside [0, 100] is clamped.
std::string format_percent(double percent);

// "原创度：78%" (UTF-8), as the window and the statistics line show it.
std::string format_originality(double percent);

}  // namespace yz

#endif  // YANZHOU_REWRITE_ORIGINALITY_H_
