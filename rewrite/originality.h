// 原创度: how much of a rewrite is new against its article, as a percentage
// from 0 (the result is the article) to 100 (nothing kept).
//
// It is read off the comparison the 对比 view can show: diff_texts() at
// DiffGranularity::kLetterOrDigit. The score is the share of the result's
// letters, digits and ideographs that the comparison marks changed (new),
// so the number and the marks agree: "我们今天非常高兴。" rewritten as
// "咱们今日十分高兴。" keeps 们今高兴 and scores 50.
//   - Blanks, line breaks, punctuation and symbols count on neither side
//     (swapping "，" for "," or re-breaking lines changes nothing);
//     full-width Latin letters and digits read as ASCII, Latin letters
//     ignore case.
//   - Within the comparison's limit (see DiffOptions::max_work) the kept
//     characters are a longest common subsequence of the two texts' counted
//     characters, so the score is 100 x (1 - LCS / counted characters of the
//     result). Past it the comparison goes paragraph by paragraph, and a pair
//     of paragraphs still too long counts as new whole: the score can then
//     only be higher than the exact one.
//   - Empty cases: no counted characters on either side: 0. A result without
//     counted characters but an article with some: 100 (nothing is kept).
// Monotone within the limit: changing a character of the result into, or
// inserting, a character the article does not contain never lowers the
// score (the common subsequence cannot grow).
// Cost: the diff's; for a rewrite, which keeps most of its article, about
// linear in the length with a factor of the number of changes per
// paragraph, and bounded by max_work per comparison on any input.
// Pure; safe on any thread. Invalid UTF-8 bytes read as U+FFFD, which is
// not counted.
#ifndef YANZHOU_REWRITE_ORIGINALITY_H_
#define YANZHOU_REWRITE_ORIGINALITY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "rewrite/text_diff.h"

namespace yz {

// The score in [0, 100]. `max_work` other than the default is for tests and
// benchmarks of the fallback (see DiffOptions::max_work).
double originality_percent(std::string_view article, std::string_view result,
                           std::size_t max_work = DiffOptions{}.max_work);

// The comparison the score is read off, for the 对比 view and --diff to
// mark: diff_texts() at DiffGranularity::kLetterOrDigit with its bounded
// fallback, so that a result differing only in blanks or punctuation shows
// no mark and scores 0, and what is marked changed is what the score counts
// as new. `include_deleted` also lists the article's deleted spans.
TextDiff originality_diff(std::string_view article, std::string_view result, bool include_deleted = true,
                          std::size_t max_work = DiffOptions{}.max_work);

// The whole percent, rounded down so that 100 means nothing at all is kept:
// "78%" (UTF-8). Outside [0, 100] is clamped.
std::string format_percent(double percent);

// "原创度：78%" (UTF-8), as the window and the statistics line show it.
std::string format_originality(double percent);

}  // namespace yz

#endif  // YANZHOU_REWRITE_ORIGINALITY_H_
