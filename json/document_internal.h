// Helpers shared by the files that implement JsonDocument: the text and wide
// forms of paths and values, path resolution from a root, and the guard that
// keeps exceptions inside the library. Internal to the json library.
#ifndef YANZHOU_JSON_DOCUMENT_INTERNAL_H_
#define YANZHOU_JSON_DOCUMENT_INTERNAL_H_

#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "json/json_node.h"
#include "json/json_path.h"
#include "text/code_page.h"
#include "text/unit_scan.h"

namespace yz::docdetail {

// GBK text (up to its first zero byte) as UTF-16 units.
inline std::u16string units_from_gbk(std::string_view text) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  return to_utf16_units(text, kCodePageGbk);
}

// Where the first zero unit of little-endian UTF-16 bytes starts, or the
// number of whole units (an odd last byte is not part of a unit).
inline std::size_t wide_units_length(std::string_view bytes) {
  return text_internal::first_zero_unit_le(bytes.data(), bytes.size() / 2);
}

// Little-endian UTF-16 bytes up to the first zero unit (an odd last byte is
// ignored).
inline std::u16string units_from_wide(std::string_view bytes) {
  const std::size_t count = wide_units_length(bytes);
  std::u16string units(count, u'\0');
  if constexpr (std::endian::native == std::endian::little) {
    // The bytes are already the units' memory layout: one copy does it.
    if (count != 0) std::memcpy(units.data(), bytes.data(), count * sizeof(char16_t));
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
  }
  return units;
}

// Stored UTF-16 (which ends at its first zero unit) as GBK text.
inline std::string gbk_from_units(std::u16string_view units) {
  const std::size_t zero = units.find(u'\0');
  if (zero != std::u16string_view::npos) units = units.substr(0, zero);
  return from_utf16_units(units, kCodePageGbk);
}

// Stored UTF-16 as little-endian bytes ending in one zero unit.
inline ByteBuffer wide_from_units(std::u16string_view units) {
  units = units.substr(0, text_internal::first_zero_unit(units));
  ByteBuffer bytes(units.size() * 2 + 2, '\0');
  if constexpr (std::endian::native == std::endian::little) {
    if (!units.empty()) std::memcpy(bytes.data(), units.data(), units.size() * sizeof(char16_t));
  } else {
    for (std::size_t i = 0; i < units.size(); ++i) {
      bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
  }
  return bytes;
}

// The wide form's "nothing": a buffer holding only the zero unit.
inline ByteBuffer empty_wide() { return ByteBuffer(2, '\0'); }

inline JsonNode* look_up(JsonNode* root, std::u16string_view path) {
  if (root == nullptr) return nullptr;
  return look_up_path(root, parse_json_path(path));
}

inline JsonNode* resolve_creating(JsonNode* root, std::u16string_view path) {
  if (root == nullptr) return nullptr;
  return resolve_path_creating(root, parse_json_path(path));
}

// Runs `body`; an exception (only std::bad_alloc can arise) gives `fallback`.
template <typename R, typename Body>
R guarded(R fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

}  // namespace yz::docdetail

#endif  // YANZHOU_JSON_DOCUMENT_INTERNAL_H_
