/*
 * Implements the translation API fake. The constructor registers translate_answer as the handler
 * for kPath. The switches either set a Translation mode that the handler reads or hand the base a
 * fixed Answer through answer_with. translate_answer checks the form fields and recomputes the
 * sign with expected_sign. It then builds a JSON body whose strings pass through json_quote, which
 * decodes UTF-8 with next_code_point. translation_ is the state shared between test and server
 * threads and is guarded by mutex_.
 */
#include "tests/support/fake_translate_api.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/support/digests.h"
#include "text/ascii.h"

namespace yz {

namespace {

// Decodes one UTF-8 sequence at text[i]; returns U+FFFD and consumes one byte
// for anything malformed.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
  } else {
    ++i;
    return 0xFFFD;
  }
  // The continuation bytes must all lie inside the text; a sequence cut off at the end yields
  // U+FFFD and moves one byte on.
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The lead keeps its payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 continuation bytes. For 我
  // (E6 88 91) that is 6, then 0x188, then 0x6211.
  char32_t value = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    value = (value << 6) | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms, values past U+10FFFF and surrogates are rejected, so every returned value can
  // be escaped as one unit or one surrogate pair.
  if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return value;
}

void append_unit_escape(std::string& out, unsigned unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
  out += buffer;
}

bool has_non_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never matched again and a `to`
  // containing `from` cannot loop.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string error_body(std::string_view code, std::string_view message) {
  return "{\"error_code\":" + FakeTranslateApi::json_quote(code) +
         ",\"error_msg\":" + FakeTranslateApi::json_quote(message) + "}";
}

test::LoopbackService::Answer answer_of(int status, std::string body, std::string content_type = "application/json") {
  test::LoopbackService::Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.content_type = std::move(content_type);
  return answer;
}

}  // namespace

FakeTranslateApi::FakeTranslateApi(std::string app_id, std::string secret_key)
    : LoopbackService(kPath, [this](const Request& request) { return translate_answer(request); }),
      app_id_(std::move(app_id)),
      secret_key_(std::move(secret_key)) {}

FakeTranslateApi::~FakeTranslateApi() { stop(); }

void FakeTranslateApi::translate_as(Translation translation) {
  {
    std::lock_guard lock(mutex_);
    translation_ = translation;
  }
  // The mode is stored under the lock translate_answer reads it with. The base's answer_normally
  // is then called so this mode, not an earlier answer_with switch, decides later answers.
  LoopbackService::answer_normally();
}

void FakeTranslateApi::answer_normally() { translate_as(Translation::kNormal); }

void FakeTranslateApi::answer_status(int status) {
  answer_with(answer_of(status, "status " + std::to_string(status), "text/plain"));
}

void FakeTranslateApi::answer_not_json() {
  answer_with(answer_of(200, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"));
}

void FakeTranslateApi::answer_error(std::string code, std::string message) {
  answer_with(answer_of(200, error_body(code, message)));
}

void FakeTranslateApi::answer_with_success_code() { translate_as(Translation::kSuccessCode); }

void FakeTranslateApi::answer_without_trans_result() { translate_as(Translation::kNoTransResult); }

void FakeTranslateApi::answer_raw(int status, std::string body, std::string content_type) {
  answer_with(answer_of(status, std::move(body), std::move(content_type)));
}

void FakeTranslateApi::answer_one_line_short() { translate_as(Translation::kLineShort); }

void FakeTranslateApi::answer_one_line_extra() { translate_as(Translation::kLineExtra); }

void FakeTranslateApi::answer_redirect(int status, std::string location) {
  Answer answer = answer_of(status, "moved", "text/plain");
  answer.headers.emplace_back("Location", std::move(location));
  answer_with(std::move(answer));
}

void FakeTranslateApi::answer_streamed(std::size_t bytes, bool chunked) {
  Answer answer = answer_of(200, "");
  // The body is made as it goes out, so a huge one costs the test no memory.
  answer.next_piece = [bytes](std::size_t written) -> std::string {
    static const std::string prefix = "{\"from\":\"en\",\"to\":\"zh\",\"trans_result\":[{\"src\":\"a\",\"dst\":\"";
    static const std::string filler(64 * 1024, 'x');
    if (written >= bytes) return {};
    const std::string& source = written < prefix.size() ? prefix : filler;
    const std::size_t start = written < prefix.size() ? written : 0;
    return source.substr(start, std::min(source.size() - start, bytes - written));
  };
  // Leaving streamed_length unset is how the chunked form without a Content-Length is chosen.
  if (!chunked) answer.streamed_length = bytes;
  answer_with(std::move(answer));
}

FakeTranslateApi::Answer FakeTranslateApi::translate_answer(const Request& request) const {
  Translation translation;
  {
    // The mode is copied under the lock and used afterwards, so a switch made mid-request affects
    // only later requests.
    std::lock_guard lock(mutex_);
    translation = translation_;
  }
  const bool with_success_code = translation == Translation::kSuccessCode;
  const bool with_trans_result = translation != Translation::kNoTransResult;
  const int extra_entries = translation == Translation::kLineShort   ? -1
                            : translation == Translation::kLineExtra ? +1
                                                                     : 0;
  const std::string q = request.field("q");
  const std::string from = request.field("from");
  const std::string to = request.field("to");
  const std::string appid = request.field("appid");
  const std::string salt = request.field("salt");
  const std::string sign = request.field("sign");
  // The checks run in a fixed order, and the first failure decides the error code: empty fields,
  // then appid, then sign, then the target.
  if (q.empty() || from.empty() || to.empty() || appid.empty() || salt.empty() || sign.empty()) {
    return answer_of(200, error_body("54000", "PARAM_FROM_TO_OR_Q_EMPTY"));
  }
  if (appid != app_id_) return answer_of(200, error_body("52003", "UNAUTHORIZED USER"));
  if (sign != expected_sign(appid, q, salt, secret_key_)) {
    return answer_of(200, error_body("54001", "Invalid Sign"));
  }
  if (to == "auto") return answer_of(200, error_body("58001", "INVALID_TO_PARAM"));

  const std::string reported_from = from != "auto" ? from : has_non_ascii(q) ? "zh" : "en";
  std::string body = "{";
  if (with_success_code) body += "\"error_code\":\"52000\",";
  body += "\"from\":" + json_quote(reported_from) + ",\"to\":" + json_quote(to);
  if (with_trans_result) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // The loop runs while start <= size, so a q ending in "\n" yields a last empty line, which the
    // blank check then skips. For "a\r\n \nb" the lines are "a", " " and "b", giving entries for a
    // and b only.
    while (start <= q.size()) {
      std::size_t end = q.find('\n', start);
      if (end == std::string::npos) end = q.size();
      std::string_view line(q.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) {
        entries.push_back("{\"src\":" + json_quote(line) + ",\"dst\":" + json_quote(translate_line(to, line)) + "}");
      }
      start = end + 1;
    }
    // The short and extra modes act only when at least one entry exists; an empty list stays
    // empty.
    if (extra_entries < 0 && !entries.empty()) entries.pop_back();
    if (extra_entries > 0 && !entries.empty()) entries.push_back(entries.back());
    body += ",\"trans_result\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) body += (i == 0 ? "" : ",") + entries[i];
    body += "]";
  }
  body += "}";
  return answer_of(200, body);
}

std::string FakeTranslateApi::translate_line(std::string_view to, std::string_view line) {
  // The "EN<" prefix and ">" need at least 4 bytes, so "EN<>" unwraps to an empty text. The swaps
  // run in the order shown, each over the result of the one before.
  if (to == "zh" && line.size() >= 4 && line.substr(0, 3) == "EN<" && line.back() == '>') {
    std::string text(line.substr(3, line.size() - 4));
    text = replace_all(std::move(text), "我们", "咱们");
    text = replace_all(std::move(text), "文章", "文稿");
    text = replace_all(std::move(text), "非常", "十分");
    text = replace_all(std::move(text), "很", "挺");
    return text;
  }
  // Any other line is wrapped in the upper-cased target code: to "fra", "hello" gives
  // "FRA<hello>".
  std::string out = upper_ascii(to);
  out += "<";
  out += line;
  out += ">";
  return out;
}

std::string FakeTranslateApi::json_quote(std::string_view utf8) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = next_code_point(utf8, i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || (c >= 0x80 && c <= 0xFFFF)) {
          append_unit_escape(out, static_cast<unsigned>(c));
        } else if (c > 0xFFFF) {
          const char32_t v = c - 0x10000;
          append_unit_escape(out, 0xD800 + static_cast<unsigned>(v >> 10));
          append_unit_escape(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

std::string FakeTranslateApi::expected_sign(std::string_view app_id, std::string_view q_utf8, std::string_view salt,
                                            std::string_view secret_key) {
  std::string input;
  // The four parts are joined with no separators, and the MD5 is taken over the raw UTF-8 bytes of
  // q.
  input.append(app_id).append(q_utf8).append(salt).append(secret_key);
  return test::md5_hex(input);
}

}  // namespace yz
