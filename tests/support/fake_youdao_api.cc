/*
 * Stands in for the Youdao text translation API on a LoopbackService. The base server calls
 * answer(), which checks the form fields in the service's order and returns either an error body
 * or the query translated line by line through FakeTranslateApi. sign_input() rebuilds the sign's
 * input the way the service does, so tests can sign requests that the fake accepts.
 */
#include "tests/support/fake_youdao_api.h"

#include <set>

#include "tests/support/digests.h"
#include "tests/support/fake_translate_api.h"
#include "text/ascii.h"
#include "text/code_page.h"

namespace yz::test {

namespace {

// Errors go out with the default status 200 and the code only in the body, so a client has to read
// errorCode rather than the HTTP status.
LoopbackService::Answer error_answer(const std::string& code) {
  LoopbackService::Answer answer;
  answer.body = "{\"errorCode\":\"" + code + "\",\"requestId\":\"fake\"}";
  return answer;
}

// UTF-16 units to UTF-8 the way a Java server's encoder does it: a lone
// surrogate becomes "?".
std::string java_utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A high surrogate followed by a low one joins into one code point; D83D DE00 gives 0x1F600,
    // written below as four bytes.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

FakeYoudaoApi::FakeYoudaoApi(std::string app_key, std::string app_secret)
    : LoopbackService("/api", [this](const Request& request) { return answer(request); }),
      app_key_(std::move(app_key)),
      app_secret_(std::move(app_secret)) {}

void FakeYoudaoApi::answer_error(const std::string& code) { answer_with(error_answer(code)); }

std::string FakeYoudaoApi::sign_input(std::string_view query_utf8) {
  const std::u16string units = to_utf16_units(query_utf8, kCodePageUtf8);
  // Up to 20 units the whole query is signed; a 25-unit query gives its first 10 units, then "25",
  // then its last 10. Units are counted, not code points or bytes, and a cut through a surrogate
  // pair leaves lone halves that java_utf8 turns into '?'.
  if (units.size() <= 20) return java_utf8(units);
  const std::u16string_view all(units);
  return java_utf8(all.substr(0, 10)) + std::to_string(units.size()) + java_utf8(all.substr(units.size() - 10));
}

LoopbackService::Answer FakeYoudaoApi::answer(const Request& request) const {
  static const std::set<std::string> kLanguages = {
      "auto", "zh-CHS", "zh-CHT", "en", "yue", "ja", "ko", "fr", "es", "th", "ar", "ru", "pt", "de",
      "it",   "el",     "nl",     "pl", "bg",  "et", "da", "fi", "cs", "ro", "sl", "sv", "hu", "vi"};
  // field() returns "" for both an empty and a missing field, and this check runs first, so 101
  // wins over every other code.
  for (const char* name : {"q", "from", "to", "appKey", "salt", "sign", "signType", "curtime"}) {
    if (request.field(name).empty()) return error_answer("101");
  }
  if (request.field("appKey") != app_key_) return error_answer("108");
  if (request.field("signType") != "v3") return error_answer("105");
  const std::string q = request.field("q");
  const std::string expected =
      sha256_hex(app_key_ + sign_input(q) + request.field("salt") + request.field("curtime") + app_secret_);
  if (!equal_ignoring_ascii_case(request.field("sign"), expected)) return error_answer("202");
  const std::string from = request.field("from");
  const std::string to = request.field("to");
  // "auto" is accepted only as the source language.
  if (!kLanguages.contains(from) || !kLanguages.contains(to) || to == "auto") {
    return error_answer("102");
  }
  std::string translation;
  std::size_t start = 0;
  // Splits on LF only: "a\nb" translates "a" and "b" and joins them with one LF, and a trailing LF
  // yields an empty last line that is translated too. On the last pass end is npos, so substr
  // takes the rest.
  while (true) {
    const std::size_t end = q.find('\n', start);
    if (start != 0) translation += '\n';
    translation += FakeTranslateApi::translate_line(to == "zh-CHS" ? "zh" : to, q.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  Answer answer;
  answer.body = "{\"errorCode\":\"0\",\"query\":" + FakeTranslateApi::json_quote(q) + ",\"translation\":[" +
                FakeTranslateApi::json_quote(translation) + "],\"l\":\"" + from + "2" + to + "\"}";
  return answer;
}

}  // namespace yz::test
