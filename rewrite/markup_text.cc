/*
 * Checks and tidies UTF-8 text by decoding it with ICU's U8_NEXT. The checks tell whether text is
 * well-formed and whether it holds a letter, and the tidy step folds runs of ASCII whitespace into
 * single spaces.
 */
#include "rewrite/markup_text.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace yz::markup_internal {

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT gives a negative code point for an ill-formed sequence and still moves `at` past it,
    // so the loop ends on any input.
    if (c < 0) return false;
  }
  return true;
}

bool has_words(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // Ill-formed sequences are skipped here rather than failing the check.
    if (c >= 0 && u_isalpha(c)) return true;
  }
  return false;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Leading and trailing runs are kept as one space, not trimmed: "a \t\nb " gives "a b ".
std::string collapse_ascii_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  for (char c : text) {
    if (is_ascii_space(c)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out += c;
      in_space = false;
    }
  }
  return out;
}

}  // namespace yz::markup_internal
