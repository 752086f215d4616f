/*
 * Checks credentials text held in GBK. credentials_text_of_file turns the raw file bytes into that
 * text. credentials_text_problem applies a size limit, then a bracket walk over UTF-16 units, then
 * a full JSON parse. holds_usable_credentials additionally requires AppID and SecretKey to be
 * non-empty strings. The bracket walk produces specific messages, such as trailing content or
 * excessive nesting, before the parser is tried.
 */
#include "translate/credentials_text.h"

#include "json/json_document.h"
#include "json/json_node.h"
#include "text/code_page.h"

namespace yz {

namespace {

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

// Walks the text's brackets outside strings (the parser also takes strings
// in single quotes). Done over UTF-16 units because a GBK trail byte may
// equal a quote's, a bracket's or a backslash's byte.
std::string structure_problem(std::u16string_view units) {
  std::size_t at = 0;
  while (at < units.size() && is_blank(units[at])) ++at;
  if (at == units.size()) return "文件为空";
  if (units[at] == u'[') return "内容是JSON数组，不是对象";
  if (units[at] != u'{') return "内容不是JSON对象";
  // Depth counts braces and brackets together without matching their kinds. The walk stops at the
  // closer that brings depth back to zero, so in {"a":[1]} it stops at the final brace.
  int depth = 0;
  char16_t quote = 0;
  for (; at < units.size(); ++at) {
    const char16_t unit = units[at];
    if (quote != 0) {
      // A backslash skips the next unit, so an escaped quote does not end the string.
      if (unit == u'\\') {
        ++at;
      } else if (unit == quote) {
        quote = 0;
      }
      continue;
    }
    if (unit == u'"' || unit == u'\'') {
      quote = unit;
    } else if (unit == u'{' || unit == u'[') {
      if (++depth > kMaxCredentialsDepth) return "JSON嵌套过深";
    } else if (unit == u'}' || unit == u']') {
      if (--depth == 0) break;
    }
  }
  // Reaching the end means the outer object never closed, for example because the text ended
  // inside a string.
  if (at >= units.size()) return "JSON内容不完整";
  // Anything other than blanks after the closing brace is rejected.
  for (++at; at < units.size(); ++at) {
    if (!is_blank(units[at])) return "JSON对象之后有多余内容";
  }
  return {};
}

}  // namespace

std::string credentials_text_of_file(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string text;
  // With a byte-order mark the rest is converted from UTF-8 to GBK. Without one the bytes are
  // taken unchanged.
  if (bytes.substr(0, kBom.size()) == kBom) {
    text = utf8_to_gbk(bytes.substr(kBom.size()));
  } else {
    text = std::string(bytes);
  }
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

std::string credentials_text_problem(std::string_view text) {
  // The size is checked first, on the GBK bytes, before any conversion.
  if (text.size() > kMaxCredentialsBytes) return "文件过大（超过64KB）";
  const std::u16string units = to_utf16_units(text, kCodePageGbk);
  std::string problem = structure_problem(units);
  if (!problem.empty()) return problem;
  JsonDocument document;
  // The walk only looks at brackets, so the parser must still accept the text as an object.
  if (!document.parse(text, /*decode_escapes=*/true) || document.kind_of() != JsonKind::Object) {
    return "JSON格式错误";
  }
  return {};
}

bool holds_usable_credentials(std::string_view text) {
  // Parses a second time, because the document parsed inside credentials_text_problem is not
  // returned.
  if (!credentials_text_problem(text).empty()) return false;
  JsonDocument document;
  if (!document.parse(text, /*decode_escapes=*/true)) return false;
  for (const char* member : {"AppID", "SecretKey"}) {
    if (document.kind_of(member) != JsonKind::String) return false;
    if (document.get_text(member).empty()) return false;
  }
  return true;
}

}  // namespace yz
