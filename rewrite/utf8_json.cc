/*
 * Gives UTF-8 callers a JSON reader over a JsonDocument that takes its input and its paths as
 * UTF-16 little-endian bytes. Each parse, path and string lookup is first turned into those bytes
 * by utf16_bytes, and string values come back through utf16_bytes_to_text. parse() must succeed
 * before the lookups find anything. json_quote goes the other way, writing a UTF-8 text as a JSON
 * string literal.
 */
#include "rewrite/utf8_json.h"

#include <cstdio>

#include "text/code_page.h"

namespace yz {

namespace {

// UTF-16 little-endian bytes of a text (no terminator).
ByteBuffer utf16_bytes(std::string_view utf8) {
  // Each unit goes out low byte first, so U+00E9 becomes the bytes E9 00.
  const std::u16string units = to_utf16_units(utf8, kCodePageUtf8);
  ByteBuffer bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

}  // namespace

bool Utf8Json::parse(std::string_view utf8) {
  // The old document is dropped first, so a failed parse leaves nothing readable rather than the
  // previous document.
  document_.release();
  JsonDocument parsed;
  if (!parsed.parse_w(utf16_bytes(utf8), /*decode_escapes=*/true)) return false;
  // The empty path names the root; a bare string or number parses but is refused here.
  const int root = parsed.kind_of("");
  if (root != static_cast<int>(JsonKind::Object) && root != static_cast<int>(JsonKind::Array)) {
    return false;
  }
  document_ = parsed;
  return true;
}

int Utf8Json::kind(std::string_view path) const { return document_.kind_of(path); }

bool Utf8Json::is_string(std::string_view path) const {
  return kind(path) == static_cast<int>(JsonKind::String);
}
bool Utf8Json::is_array(std::string_view path) const {
  return kind(path) == static_cast<int>(JsonKind::Array);
}
bool Utf8Json::is_object(std::string_view path) const {
  return kind(path) == static_cast<int>(JsonKind::Object);
}
bool Utf8Json::exists(std::string_view path) const { return kind(path) != kJsonKindMissing; }

std::string Utf8Json::text(std::string_view path) const {
  if (!is_string(path)) return {};
  // The JSON library decodes a "\n" escape as CR LF (the line break of the
  // platform it was written for); the service sent LF.
  std::string text = utf16_bytes_to_text(document_.get_text_w(utf16_bytes(path)), kCodePageUtf8);
  // Compacts in place, with r reading and w writing; only a CR directly before an LF is skipped,
  // so "a\r\nb" becomes "a\nb" while a lone CR stays.
  std::size_t w = 0;
  for (std::size_t r = 0; r < text.size(); ++r) {
    if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') continue;
    text[w++] = text[r];
  }
  text.resize(w);
  return text;
}

std::string Utf8Json::text_or_literal(std::string_view path) const {
  const int k = kind(path);
  if (k == static_cast<int>(JsonKind::String)) return text(path);
  if (k == static_cast<int>(JsonKind::Integer) || k == static_cast<int>(JsonKind::Double) ||
      k == static_cast<int>(JsonKind::Boolean)) {
    return document_.get_literal(path);
  }
  return {};
}

int Utf8Json::size(std::string_view path) const { return document_.array_size(path); }

std::string json_quote(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace yz
