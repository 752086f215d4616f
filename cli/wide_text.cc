/*
 * Decodes UTF-8 one code point at a time and sorts each code point into classes: is_wide and
 * columns_of count terminal columns, lines_of splits text at "\n", and the two punctuation sets
 * mark where a line may not break. Callers walk a text by passing the same index to
 * next_code_point again and again, then give each code point to the classifiers.
 */
#include "cli/wide_text.h"

namespace yz {

char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte alone sets the length. A byte below 0xC0 (ASCII or a stray continuation byte) is
  // one byte, and 0xE4 gives three. A sequence cut off by the end of the text falls back to one
  // byte.
  const std::size_t length = lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (length == 1 || i + length > text.size()) {
    ++i;
    return lead;
  }
  // Strips the lead byte's length marker. For length 3 the mask is 0x3F >> 2 = 0x0F, which keeps
  // four bits, and each following byte adds six more.
  char32_t cp = lead & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  i += length;
  return cp;
}

bool is_wide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6);
}

std::size_t columns_of(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) columns += is_wide(next_code_point(text, i)) ? 2 : 1;
  return columns;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

bool never_starts_line(char32_t cp) {
  return std::u32string_view(U"，。、；：？！）」』”’》…").find(cp) != std::u32string_view::npos;
}

bool never_ends_line(char32_t cp) { return std::u32string_view(U"（「『“‘《").find(cp) != std::u32string_view::npos; }

}  // namespace yz
