/*
 * Reads single fields of a JSON body for the fakes by parsing the whole body anew on each call
 * with JsonDocument, which is fed UTF-16LE bytes. Each function checks the kind at the path before
 * reading it, and returns nothing, or -1, when the body does not parse or the kind differs.
 */
#include "tests/support/json_fields.h"

#include "json/json_document.h"
#include "text/code_page.h"

namespace yz::test {

namespace {

// Two bytes per UTF-16 unit, low byte first; U+00E9 becomes 0xE9 0x00.
std::string utf16_le(std::string_view utf8) {
  std::string bytes;
  for (char16_t unit : to_utf16_units(utf8, kCodePageUtf8)) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

bool load(std::string_view body, JsonDocument& document) {
  return document.parse_w(utf16_le(body), /*decode_escapes=*/true);
}

}  // namespace

std::optional<std::string> json_string_at(std::string_view body, std::string_view path) {
  JsonDocument document;
  if (!load(body, document)) return std::nullopt;
  if (document.kind_of(path) != JsonKind::String) return std::nullopt;
  // The JSON library decodes a "\n" escape as CR LF; the wire had LF.
  std::string text = utf16_bytes_to_text(document.get_text_w(utf16_le(path)), kCodePageUtf8);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, so a CR LF that was really sent also comes out
    // as LF; a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::optional<std::string> json_literal_at(std::string_view body, std::string_view path) {
  JsonDocument document;
  if (!load(body, document)) return std::nullopt;
  const std::optional<JsonKind> kind = document.kind_of(path);
  if (!kind || kind == JsonKind::String || kind == JsonKind::Array || kind == JsonKind::Object) {
    return std::nullopt;
  }
  return document.get_literal(path);
}

int json_array_size_at(std::string_view body, std::string_view path) {
  JsonDocument document;
  if (!load(body, document)) return -1;
  if (document.kind_of(path) != JsonKind::Array) return -1;
  return document.array_size(path);
}

}  // namespace yz::test
