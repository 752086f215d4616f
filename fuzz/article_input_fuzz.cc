// Decodes arbitrary bytes as an article: either a refusal with a one-line
// message and no text, or well-formed UTF-8 without zero characters or
// carriage returns; valid UTF-8 comes through unchanged but for its line
// breaks and byte-order mark, and GBK never comes through garbled.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/article_input.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or
// values above U+10FFFF), written apart from the decoder under test.
bool well_formed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t length = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (length == 0 || s.size() - i < length) return false;
    char32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string with_line_feeds(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const yz::ArticleText decoded = yz::decode_article(bytes);
  if (decoded.problem != yz::ArticleText::Problem::kNone) {
    check(decoded.text.empty());
    check(!decoded.message.empty() && decoded.message.find('\n') == std::string::npos);
    return 0;
  }
  check(decoded.message.empty());
  check(well_formed(decoded.text));
  check(decoded.text.find('\0') == std::string::npos);
  check(decoded.text.find('\r') == std::string::npos);
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (!utf16 && well_formed(bytes)) {
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    check(decoded.text == with_line_feeds(body));
  } else if (!utf16) {
    // Taken as GBK: every character mapped, none replaced.
    check(decoded.text.find("\xEF\xBF\xBD") == std::string::npos);
  }
  return 0;
}
