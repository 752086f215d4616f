// The small text helpers the http/ files share (internal to http/), beside
// text/ascii.h. Header names, schemes and tokens are ASCII: case is folded
// byte by byte for A-Z only, never by locale, so GBK bytes pass through
// unchanged; the blanks of header lines are spaces and tabs.
#ifndef YANZHOU_HTTP_HTTP_TEXT_H_
#define YANZHOU_HTTP_HTTP_TEXT_H_

#include <string>
#include <string_view>

#include "text/ascii.h"

namespace yz::http_text {

inline bool contains_ignoring_case(std::string_view text, std::string_view probe) {
  return yz::lower_ascii(text).find(yz::lower_ascii(probe)) != std::string::npos;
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

inline std::string_view trim_leading(std::string_view s) {
  while (!s.empty() && yz::is_ascii_blank(s.front())) s.remove_prefix(1);
  return s;
}

inline std::string_view trim(std::string_view s) {
  s = trim_leading(s);
  while (!s.empty() && yz::is_ascii_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace yz::http_text

#endif  // YANZHOU_HTTP_HTTP_TEXT_H_
