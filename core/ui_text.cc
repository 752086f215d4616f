#include "core/ui_text.h"

#include <cstdint>

#include <unicode/utf8.h>

#include "text/code_page.h"

namespace yz {

std::string gbk(std::string_view utf8) { return utf8_to_gbk(utf8); }

bool is_valid_utf8(std::string_view bytes) {
  // ICU's reader rejects overlongs, surrogates and anything above U+10FFFF.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::int64_t length = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace yz
