/*
 * Scores how much of a rewrite differs from its article and formats the score for display.
 * originality_diff runs diff_texts at letter-or-digit granularity. originality_percent then weighs
 * each result span by the characters letter_or_digit_key maps to nonzero, so spaces and
 * punctuation count for nothing.
 */
#include "rewrite/originality.h"

#include <algorithm>
#include <cmath>

#include "rewrite/utf8_cursor.h"

namespace yz {

namespace {

// utf8::next advances i past one code point, and only code points with a nonzero key are counted.
std::size_t counted_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (letter_or_digit_key(utf8::next(text, i)) != 0) ++count;
  }
  return count;
}

}  // namespace

TextDiff originality_diff(std::string_view article, std::string_view result, bool include_deleted,
                          std::size_t max_work) {
  DiffOptions options;
  options.granularity = DiffGranularity::kLetterOrDigit;
  options.include_deleted = include_deleted;
  options.max_work = max_work;
  return diff_texts(article, result, options);
}

double originality_percent(std::string_view article, std::string_view result, std::size_t max_work) {
  // Deleted spans are left out, so every span offset is into result.
  const TextDiff diff = originality_diff(article, result, /*include_deleted=*/false, max_work);
  // The kSame and kChanged spans tile the result. A span cuts no character:
  // every token starts where the one before ends.
  std::size_t counted = 0;
  std::size_t changed = 0;
  for (const DiffSpan& span : diff.spans) {
    std::size_t n = counted_characters(result.substr(span.offset, span.length));
    counted += n;
    if (span.kind == DiffKind::kChanged) changed += n;
  }
  // A result with no counted characters scores 0 when the article has none either, else 100.
  if (counted == 0) return counted_characters(article) == 0 ? 0.0 : 100.0;
  // For example, 40 counted characters with 10 in kChanged spans give 25.0.
  return std::clamp(100.0 * static_cast<double>(changed) / static_cast<double>(counted), 0.0, 100.0);
}

std::string format_percent(double percent) {
  // A NaN fails the comparison, so it becomes 0 along with negatives.
  if (!(percent >= 0.0)) percent = 0.0;  // NaN too
  percent = std::min(percent, 100.0);
  // Floored, so 99.9 shows as "99%".
  return std::to_string(static_cast<int>(std::floor(percent))) + "%";
}

std::string format_originality(double percent) { return "原创度：" + format_percent(percent); }

}  // namespace yz
