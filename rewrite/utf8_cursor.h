// Walking UTF-8 text one code point at a time, for the rewrite library's
// scanners. Malformed bytes never stop a walk: each one reads as U+FFFD and
// moves on by one byte, so every offset handed out is inside the text.
#ifndef YANZHOU_REWRITE_UTF8_CURSOR_H_
#define YANZHOU_REWRITE_UTF8_CURSOR_H_

#include <cstddef>
#include <string_view>

namespace yz::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

inline bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point starting at `i`, with `i` moved past it. Requires i < s.size().
inline char32_t next(std::string_view s, std::size_t& i) {
  unsigned char lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t extra;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (s.size() - i <= extra) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    unsigned char byte = static_cast<unsigned char>(s[i + k]);
    if (!is_continuation(byte)) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

// The code point at `i` without moving; 0 at the end of the text.
inline char32_t at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  return next(s, i);
}

// The start of the code point that ends right before `i` (i > 0). A stray
// continuation byte counts as a code point of its own.
inline std::size_t previous_start(std::string_view s, std::size_t i) {
  std::size_t start = i - 1;
  for (int k = 0; k < 3 && start > 0 && is_continuation(static_cast<unsigned char>(s[start])); ++k) {
    --start;
  }
  std::size_t probe = start;
  next(s, probe);
  return probe == i ? start : i - 1;
}

// The code point that ends right before `i`; 0 at the start of the text.
inline char32_t before(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  return at(s, previous_start(s, i));
}

}  // namespace yz::utf8

#endif  // YANZHOU_REWRITE_UTF8_CURSOR_H_
