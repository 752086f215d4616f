// Word-at-a-time scans over UTF-16 units and bytes, for the long texts a
// translate call carries (a whole article and its answer). Each function
// answers exactly what its plain loop would; only the speed differs. Used by
// the text library and by the JSON document's wide forms. Pure, thread-safe,
// nothing allocates.
#ifndef YANZHOU_TEXT_UNIT_SCAN_H_
#define YANZHOU_TEXT_UNIT_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace yz::text_internal {

// Index of the first zero unit among `count` units of little-endian UTF-16
// bytes at `bytes` (any alignment), or `count` when there is none.
inline std::size_t first_zero_unit_le(const char* bytes, std::size_t count) {
  constexpr std::uint64_t kLow = 0x0001000100010001ull;
  constexpr std::uint64_t kHigh = 0x8000800080008000ull;
  std::size_t i = 0;
  // Four units per word: a 16-bit lane is zero exactly when the classic
  // "has zero lane" test flags it (lanes above a true zero may be flagged
  // falsely, so the first flagged word is searched unit by unit).
  for (; i + 4 <= count; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 2 * i, sizeof word);
    if (((word - kLow) & ~word & kHigh) != 0) break;
  }
  for (; i < count; ++i) {
    if (bytes[2 * i] == '\0' && bytes[2 * i + 1] == '\0') return i;
  }
  return count;
}

// Index of the first zero unit of `units`, or units.size().
inline std::size_t first_zero_unit(std::u16string_view units) {
  std::size_t i = 0;
  for (; i + 4 <= units.size(); i += 4) {
    if (units[i] == 0 || units[i + 1] == 0 || units[i + 2] == 0 || units[i + 3] == 0) break;
  }
  for (; i < units.size(); ++i) {
    if (units[i] == 0) return i;
  }
  return units.size();
}

// Whether every byte is below 0x80.
inline bool all_ascii(std::string_view bytes) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  std::uint64_t seen = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    seen |= word;
  }
  if ((seen & kHigh) != 0) return false;
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// Whether every unit is below 0x80.
inline bool all_ascii(std::u16string_view units) {
  char16_t seen = 0;
  for (char16_t unit : units) seen |= unit;
  return seen < 0x80;
}

}  // namespace yz::text_internal

#endif  // YANZHOU_TEXT_UNIT_SCAN_H_
