/*
 * Converts the program's UTF-8 literals to GBK, translates line breaks between the system's "\r\n"
 * and the outside world's "\n", and checks bytes for well-formed UTF-8.
 */
#include "app/ui_text.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "text/code_page.h"

namespace yz {

std::string gbk(std::string_view utf8) { return utf8_to_gbk(utf8); }

std::string to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // A "\r\n" pair is consumed whole so that it is not doubled: "a\r\nb" stays as it is, and
      // "a\rb" and "a\nb" both become "a\r\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  // ICU's reader rejects overlongs, surrogates and anything above U+10FFFF.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::int64_t length = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT moves i past one sequence and yields a negative c for an ill-formed one.
    U8_NEXT(data, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace yz
