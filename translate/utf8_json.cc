/*
 * Reads JSON answers and writes JSON strings with UTF-8 text, on top of a JSON library that takes
 * UTF-16 little-endian bytes. On the way in, texts and paths are widened by utf16_bytes. Strings
 * come back through utf8_text, which also turns CR LF into LF. json_quote goes the other way: it
 * escapes quotes, backslashes and control characters, and checks each non-ASCII sequence with
 * utf8_sequence before copying it.
 */
#include "translate/utf8_json.h"

#include <cstdio>

#include "text/code_page.h"

namespace yz {

namespace {

// UTF-16 little-endian bytes of a text (no terminator).
ByteBuffer utf16_bytes(std::string_view utf8) {
  // The byte order is built by hand, low byte first, so the result does not depend on the host's
  // byte order.
  const std::u16string units = to_utf16_units(utf8, kCodePageUtf8);
  ByteBuffer bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// A text of the tree (UTF-16 bytes) in UTF-8. The JSON library decodes a
// "\n" escape as CR LF (the line break of the platform it was written for);
// the service sent LF.
std::string utf8_text(const ByteBuffer& utf16) {
  std::string text = utf16_bytes_to_text(utf16, kCodePageUtf8);
  // In-place compaction: w never passes r, so writing text[w] never overwrites an unread byte.
  // "a\r\nb" becomes "a\nb", while a CR not followed by LF stays.
  std::size_t w = 0;
  for (std::size_t r = 0; r < text.size(); ++r) {
    if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') continue;
    text[w++] = text[r];
  }
  text.resize(w);
  return text;
}

}  // namespace

bool Utf8Json::parse(std::string_view utf8) {
  // The old document is dropped first, so a failed parse does not leave an earlier answer
  // readable.
  document_.release();
  JsonDocument parsed;
  if (!parsed.parse_w(utf16_bytes(utf8), /*decode_escapes=*/true)) return false;
  // An empty path names the root, and only an object or array is accepted as an answer.
  const std::optional<JsonKind> root = parsed.kind_of("");
  if (root != JsonKind::Object && root != JsonKind::Array) {
    return false;
  }
  document_ = parsed;
  return true;
}

std::optional<JsonKind> Utf8Json::kind(std::string_view path) const { return document_.kind_of(path); }

bool Utf8Json::is_string(std::string_view path) const { return kind(path) == JsonKind::String; }
bool Utf8Json::is_array(std::string_view path) const { return kind(path) == JsonKind::Array; }
bool Utf8Json::is_object(std::string_view path) const { return kind(path) == JsonKind::Object; }
bool Utf8Json::exists(std::string_view path) const { return kind(path).has_value(); }

std::string Utf8Json::text(std::string_view path) const {
  if (!is_string(path)) return {};
  // The path is converted to UTF-16 bytes for the library's wide lookup.
  return utf8_text(document_.get_text_w(utf16_bytes(path)));
}

std::optional<std::vector<std::string>> Utf8Json::member_texts(std::string_view array_path, std::string_view member,
                                                               std::size_t* bad_element) const {
  if (!is_array(array_path)) return std::nullopt;
  std::vector<JsonDocument> elements;
  document_.children(array_path, elements);
  // The member name is converted once for the whole array, not once per element.
  const ByteBuffer name = utf16_bytes(member);
  std::vector<std::string> texts;
  texts.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The first element without that string member ends the read with its index. The texts
    // gathered so far are dropped.
    if (elements[i].kind_of_w(name) != JsonKind::String) {
      if (bad_element != nullptr) *bad_element = i;
      return std::nullopt;
    }
    texts.push_back(utf8_text(elements[i].get_text_w(name)));
  }
  return texts;
}

std::string Utf8Json::text_or_literal(std::string_view path) const {
  const std::optional<JsonKind> k = kind(path);
  if (k == JsonKind::String) return text(path);
  if (k == JsonKind::Integer || k == JsonKind::Double || k == JsonKind::Boolean) {
    // Numbers and booleans come back as their JSON text; null, objects, arrays and missing paths
    // give "".
    return document_.get_literal(path);
  }
  return {};
}

int Utf8Json::size(std::string_view path) const { return document_.array_size(path); }

namespace {

// Length of the valid UTF-8 sequence at text[i]; 0 when none starts there.
size_t utf8_sequence(std::string_view text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length;
  std::uint32_t min;
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms, and 0xF5
  // and above would go past U+10FFFF.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, min = 0x10000;
  else
    return 0;
  if (i + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For E4 B8
  // AD: 4, then 0x138, then 0x4E2D, which is at least 0x800, so the length is 3.
  std::uint32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, values past U+10FFFF and UTF-16 surrogate halves are all rejected.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string json_quote(std::string_view text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
      ++i;
    } else if (c == '\n') {
      quoted += "\\n", ++i;
    } else if (c == '\r') {
      quoted += "\\r", ++i;
    } else if (c == '\t') {
      quoted += "\\t", ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      quoted += buffer;
      ++i;
    } else if (size_t length = utf8_sequence(text, i); length > 0) {
      quoted.append(text.substr(i, length));
      i += length;
    } else {
      quoted += "\\ufffd";
      ++i;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace yz
