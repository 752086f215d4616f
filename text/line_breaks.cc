/*
 * Both functions copy the text in one forward pass; a '\r' also skips a '\n' right after it, so
 * "\r\n" is read as one break and never doubled.
 */
#include "text/line_breaks.h"

namespace yz {

std::string to_crlf(std::string_view text) {
  std::string out;
  // This reserves one added byte per 16 input bytes; a text of only '\n' still doubles in size,
  // and the string grows past the reservation.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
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

}  // namespace yz
