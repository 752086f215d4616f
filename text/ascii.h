// ASCII-only character tests and case folding, for protocol texts (header
// names, option values, language codes) where only ASCII letters fold and
// every other byte, UTF-8 and GBK included, stays as it is. Pure.
#ifndef YANZHOU_TEXT_ASCII_H_
#define YANZHOU_TEXT_ASCII_H_

#include <string>
#include <string_view>

namespace yz {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A space or a tab: what protocols and option lists trim.
constexpr bool is_ascii_blank(char c) { return c == ' ' || c == '\t'; }

// The hexadecimal digit's value, or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower_ascii(std::string_view text);
std::string upper_ascii(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);
// Without leading and trailing blanks (and carriage returns at the end).
std::string_view trim_ascii_blanks(std::string_view text);

}  // namespace yz

#endif  // YANZHOU_TEXT_ASCII_H_
