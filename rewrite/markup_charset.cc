/*
 * Finds the encoding an HTML page declares near its start, and converts text between that encoding
 * and UTF-8 through ICU converters. declared_html_charset walks tags and comments in the first
 * kCharsetScanBytes bytes and reads each tag's attributes with read_attributes. For the first meta
 * that gives a non-empty charset label, directly or inside a Content-Type http-equiv, it maps the
 * label through converter_for_label to an ICU converter name. decode_charset and
 * encode_html_charset take such a name and reopen the converter, each owned by a unique_ptr that
 * closes it on every return path.
 */
#include "rewrite/markup_charset.h"

#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

namespace yz {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// ASCII-only lowering: bytes outside A–Z, including UTF-8 lead and continuation bytes, pass
// through unchanged, so the lowered text keeps the input's length and byte offsets.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out;
  for (char c : text) out += lower(c);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Success is judged by the error code, so a warning status from ucnv_open still yields the
// converter.
Converter open_converter(const std::string& name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &error));
  if (U_FAILURE(error)) return nullptr;
  return converter;
}

// The ICU converter for a label as a browser reads it; std::nullopt for
// UTF-8 (and UTF-16, which a declaration in ASCII cannot mean) or a label
// ICU does not know.
std::optional<std::string> converter_for_label(std::string_view label) {
  const std::string name = lowered(trimmed(label));
  if (name.empty()) return std::nullopt;
  // These aliases are answered before ICU is asked, so they get windows-1252 and GBK, the browser
  // reading the header describes, whatever converter ICU would open for them.
  for (std::string_view latin :
       {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "us-ascii", "ascii", "ansi_x3.4-1968", "cp819",
        "ibm819", "iso-ir-100", "csisolatin1", "cp1252", "x-cp1252", "windows-1252"}) {
    if (name == latin) return "windows-1252";
  }
  for (std::string_view gbk :
       {"gb2312", "gbk", "x-gbk", "chinese", "csgb2312", "gb_2312", "gb_2312-80", "iso-ir-58", "csiso58gb231280"}) {
    if (name == gbk) return "GBK";
  }
  // The canonical name is returned so a later call opens the same converter; the UTF checks match
  // substrings, so variants such as UTF-16BE are refused as well.
  Converter converter = open_converter(name);
  if (!converter) return std::nullopt;
  UErrorCode error = U_ZERO_ERROR;
  const std::string canonical = ucnv_getName(converter.get(), &error);
  if (U_FAILURE(error) || canonical.find("UTF-8") != std::string::npos ||
      canonical.find("UTF-16") != std::string::npos || canonical.find("UTF-32") != std::string::npos) {
    return std::nullopt;
  }
  return canonical;
}

// The value after "charset" in a Content-Type ("text/html; charset=gbk").
std::string_view charset_in_content_type(std::string_view content) {
  // Only the search runs on the lowered copy; its offsets equal content's, and the value returned
  // keeps its original case. An occurrence not followed by '=' is passed over: in "charsetx;
  // charset=gbk" the second match yields "gbk".
  const std::string lower_content = lowered(content);
  for (std::size_t at = lower_content.find("charset"); at != std::string::npos;
       at = lower_content.find("charset", at + 1)) {
    // Seven is the length of "charset".
    std::size_t i = at + 7;
    while (i < content.size() && is_space(content[i])) ++i;
    if (i >= content.size() || content[i] != '=') continue;
    ++i;
    while (i < content.size() && is_space(content[i])) ++i;
    if (i < content.size() && (content[i] == '"' || content[i] == '\'')) {
      const std::size_t close = content.find(content[i], i + 1);
      // An unclosed quote yields an empty value, which declared_html_charset treats as no label.
      if (close == std::string_view::npos) return {};
      return content.substr(i + 1, close - i - 1);
    }
    // Unquoted values end at whitespace or ';': "text/html; charset=gbk; x" gives "gbk".
    std::size_t end = i;
    while (end < content.size() && !is_space(content[end]) && content[end] != ';') ++end;
    return content.substr(i, end - i);
  }
  return {};
}

// A tag's attributes from `at` (after its name) to its '>': name (lower
// case) and value pairs, and where the tag ends.
struct Attributes {
  std::vector<std::pair<std::string, std::string_view>> pairs;
  // Left at npos when the tag is cut off, which tells declared_html_charset to stop the scan.
  std::size_t end = std::string_view::npos;  // after '>', npos when cut off

  std::optional<std::string_view> get(std::string_view name) const {
    for (const auto& [key, value] : pairs) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

// Slashes between attributes are skipped like spaces, so "<meta/charset=gbk>" reads charset=gbk. A
// name without '=' gets an empty value, and get returns the first of duplicate names.
Attributes read_attributes(std::string_view bytes, std::size_t at) {
  Attributes attributes;
  const std::size_t n = bytes.size();
  for (;;) {
    while (at < n && (is_space(bytes[at]) || bytes[at] == '/')) ++at;
    if (at >= n) return attributes;
    if (bytes[at] == '>') {
      attributes.end = at + 1;
      return attributes;
    }
    const std::size_t name_begin = at++;
    while (at < n && !is_space(bytes[at]) && bytes[at] != '/' && bytes[at] != '>' && bytes[at] != '=') ++at;
    std::string name = lowered(bytes.substr(name_begin, at - name_begin));
    while (at < n && is_space(bytes[at])) ++at;
    std::string_view value;
    if (at < n && bytes[at] == '=') {
      ++at;
      while (at < n && is_space(bytes[at])) ++at;
      if (at < n && (bytes[at] == '"' || bytes[at] == '\'')) {
        const std::size_t close = bytes.find(bytes[at], at + 1);
        // An unclosed quoted value returns with end still npos.
        if (close == std::string_view::npos) return attributes;
        value = bytes.substr(at + 1, close - at - 1);
        at = close + 1;
      } else {
        const std::size_t value_begin = at;
        while (at < n && !is_space(bytes[at]) && bytes[at] != '>') ++at;
        value = bytes.substr(value_begin, at - value_begin);
      }
    }
    attributes.pairs.emplace_back(std::move(name), value);
  }
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> declared_html_charset(std::string_view bytes) {
  // A tag or comment cut off by this limit ends the scan with std::nullopt.
  bytes = bytes.substr(0, kCharsetScanBytes);
  std::size_t at = 0;
  while ((at = bytes.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = bytes.substr(at);
    if (rest.starts_with("<!--")) {
      const std::size_t close = bytes.find("-->", at + 4);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 3;
      continue;
    }
    const bool end_tag = rest.size() > 1 && rest[1] == '/';
    const std::size_t name_at = at + (end_tag ? 2 : 1);
    // A '<' not followed by a letter: "<!", "<?" and "</" constructs are skipped to their '>', and
    // anything else, such as "a < b", moves on one byte.
    if (name_at >= bytes.size() || !is_letter(bytes[name_at])) {
      if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?' || rest[1] == '/')) {
        const std::size_t close = bytes.find('>', at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        at = close + 1;
      } else {
        ++at;
      }
      continue;
    }
    std::size_t name_end = name_at;
    while (name_end < bytes.size() && !is_space(bytes[name_end]) && bytes[name_end] != '/' && bytes[name_end] != '>') {
      ++name_end;
    }
    const Attributes attributes = read_attributes(bytes, name_end);
    if (attributes.end == std::string_view::npos) return std::nullopt;
    at = attributes.end;
    // Every tag's attributes are read before this test, so a '>' inside a quoted value does not
    // end a tag early.
    if (end_tag || lowered(bytes.substr(name_at, name_end - name_at)) != "meta") continue;
    std::string_view label;
    if (auto charset = attributes.get("charset")) {
      label = *charset;
    } else if (auto equiv = attributes.get("http-equiv"); equiv && lowered(trimmed(*equiv)) == "content-type") {
      if (auto content = attributes.get("content")) label = charset_in_content_type(*content);
    }
    // Any non-empty label ends the scan, even when it maps to no converter, so later metas are not
    // consulted.
    if (!label.empty()) return converter_for_label(label);
  }
  return std::nullopt;
}

std::optional<std::string> decode_charset(std::string_view bytes, const std::string& charset) {
  Converter converter = open_converter(charset);
  if (!converter) return std::nullopt;
  UErrorCode error = U_ZERO_ERROR;
  // The stop callback makes any illegal or unmappable byte sequence fail the conversion instead of
  // being substituted.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return std::nullopt;
  // No encoding takes fewer bytes than UTF-16 units for a character.
  std::vector<UChar> units(bytes.size() + 1);
  const int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &error);
  if (U_FAILURE(error)) return std::nullopt;
  std::string utf8;
  // Aliases the units read-only, for the length ICU reported.
  icu::UnicodeString(false, units.data(), length).toUTF8String(utf8);
  return utf8;
}

std::optional<std::string> encode_html_charset(std::string_view utf8, const std::string& charset) {
  Converter converter = open_converter(charset);
  if (!converter) return std::nullopt;
  UErrorCode error = U_ZERO_ERROR;
  // Characters the encoding lacks become decimal references such as "&#20320;".
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return std::nullopt;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // fromUTF8 puts U+FFFD in place of malformed bytes; a U+FFFD the input did not itself spell as
  // EF BF BD means the input was not UTF-8.
  if (text.indexOf(static_cast<UChar>(0xFFFD)) >= 0 && utf8.find("\xEF\xBF\xBD") == std::string_view::npos) {
    return std::nullopt;  // not UTF-8
  }
  // A zero-length preflight reports the byte count needed, with U_BUFFER_OVERFLOW_ERROR as its
  // expected status; the code is reset because ICU calls do nothing when handed a failure code.
  const int32_t needed = ucnv_fromUChars(converter.get(), nullptr, 0, text.getBuffer(), text.length(), &error);
  if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return std::nullopt;
  error = U_ZERO_ERROR;
  std::string out(static_cast<std::size_t>(needed), '\0');
  ucnv_fromUChars(converter.get(), out.data(), needed, text.getBuffer(), text.length(), &error);
  // The buffer is exactly the needed length with no room for a terminator, so the not-terminated
  // warning is accepted; the std::string keeps its own length.
  if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  return out;
}

}  // namespace yz
