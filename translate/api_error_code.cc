/*
 * Reads error_code according to its JSON kind: a string's text or an integer's literal digits are
 * parsed into a signed 64-bit value, and any other kind fails.
 */
#include "translate/api_error_code.h"

#include <charconv>
#include <optional>
#include <string>

#include "json/json_node.h"

namespace yz {

bool read_api_error_code(const JsonDocument& answer, std::int64_t& code) {
  code = 0;
  const std::optional<JsonKind> kind = answer.kind_of("error_code");
  if (!kind || kind == JsonKind::Null) return true;
  std::string text;
  if (kind == JsonKind::String) {
    text = answer.get_text("error_code");
  } else if (kind == JsonKind::Integer) {
    text = answer.get_literal("error_code");
  } else {
    return false;
  }
  if (text.empty()) return true;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // The end != last test rejects trailing bytes, so "12a" fails; from_chars also refuses a leading
  // '+', leading blanks and values beyond int64.
  auto [end, error] = std::from_chars(first, last, code);
  if (error != std::errc() || end != last) {
    code = 0;
    return false;
  }
  return true;
}

}  // namespace yz
