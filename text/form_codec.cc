/*
 * Decodes form-encoded text byte by byte and splits a body into name/value pairs, decoding each
 * side only after splitting, so an encoded "&" or "=" stays inside its field.
 */
#include "text/form_codec.h"

#include <algorithm>

#include "text/ascii.h"

namespace yz {

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
               hex_digit_value(text[i + 2]) >= 0) {
      // For "%4a": 4 * 16 + 10 = 74, the byte "J"; the loop's ++i after i += 2 lands past both
      // digits.
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parse_form_fields(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    const std::size_t end = std::min(body.find('&'), body.size());
    const std::string_view piece = body.substr(0, end);
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      fields.emplace_back(form_decode(piece.substr(0, equals)), form_decode(piece.substr(equals + 1)));
    } else if (!piece.empty()) {
      fields.emplace_back(form_decode(piece), "");
    }
    // Skips the "&" too; after the last piece end equals the size, and min empties the body.
    body.remove_prefix(std::min(end + 1, body.size()));
  }
  return fields;
}

}  // namespace yz
