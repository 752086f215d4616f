// The small text helpers the http/ files share (internal to http/). Header
// names, schemes and tokens are ASCII: case is folded byte by byte for A-Z
// only, never by locale, so GBK bytes pass through unchanged.
#ifndef YANZHOU_HTTP_HTTP_TEXT_H_
#define YANZHOU_HTTP_HTTP_TEXT_H_

#include <string>
#include <string_view>

namespace yz::http_text {

inline char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

inline std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

inline bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

inline bool contains_ignoring_case(std::string_view text, std::string_view probe) {
  return lower_ascii(text).find(lower_ascii(probe)) != std::string::npos;
}

// A header name: one or more token characters (letters, digits and
// !#$%&'*+-.^_`|~), nothing else.
inline bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Spaces and tabs, the blanks of header lines.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trim_leading(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

inline std::string_view trim(std::string_view s) {
  s = trim_leading(s);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace yz::http_text

#endif  // YANZHOU_HTTP_HTTP_TEXT_H_
