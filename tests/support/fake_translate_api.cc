#include "tests/support/fake_translate_api.h"
#include "text/ascii.h"
#include "text/form_codec.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "tests/support/digests.h"
#include "tests/support/loopback_listen.h"

namespace yz {

namespace {

constexpr auto kLongestHold = std::chrono::seconds(30);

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
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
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
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string error_body(std::string_view code, std::string_view message) {
  return "{\"error_code\":" + FakeTranslateApi::json_quote(code) +
         ",\"error_msg\":" + FakeTranslateApi::json_quote(message) + "}";
}

}  // namespace

std::map<std::string, std::string> FakeTranslateApi::parse_form(std::string_view body) {
  std::map<std::string, std::string> fields;
  for (auto& [name, value] : parse_form_fields(body)) fields.emplace(std::move(name), std::move(value));
  return fields;
}

std::string FakeTranslateApi::Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_ascii_case(key, name)) return value;
  }
  return {};
}

std::string FakeTranslateApi::Request::param(const std::string& name) const {
  auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

FakeTranslateApi::FakeTranslateApi(std::string app_id, std::string secret_key)
    : app_id_(std::move(app_id)), secret_key_(std::move(secret_key)) {}

FakeTranslateApi::~FakeTranslateApi() { stop(); }

bool FakeTranslateApi::start() {
  if (server_) return false;
  server_ = std::make_unique<httplib::Server>();
  // One request per connection: a client's idle kept-alive connection would
  // hold stop() for the library's keep-alive timeout (5 s).
  server_->set_keep_alive_max_count(1);
  // The body is read here rather than by the server library, which would
  // refuse form bodies above 8 KB; the API takes much longer queries.
  auto respond = [this](const httplib::Request& in, std::string body, httplib::Response& out) {
    Request request;
    request.method = in.method;
    request.path = in.path;
    for (const auto& [key, value] : in.headers) request.headers.emplace_back(key, value);
    for (const auto& [key, value] : in.params) request.params.emplace(key, value);
    for (auto& [key, value] : parse_form(body)) request.params[key] = std::move(value);
    request.body = std::move(body);
    const Answer answer = answer_for(request);
    out.status = answer.status;
    if (!answer.location.empty()) out.set_header("Location", answer.location);
    if (answer.streamed_bytes == 0) {
      out.set_content(answer.body, answer.content_type.c_str());
      return;
    }
    // The body is made as it goes out, so a huge one costs the test no memory.
    auto provide = [this, total = answer.streamed_bytes, prefix = answer.body](
                       std::size_t offset, httplib::DataSink& sink) {
      static const std::string filler(64 * 1024, 'x');
      if (offset >= total) {
        sink.done();
        return true;
      }
      const std::string& source = offset < prefix.size() ? prefix : filler;
      const std::size_t start = offset < prefix.size() ? offset : 0;
      const std::size_t length = std::min(source.size() - start, total - offset);
      if (!sink.write(source.data() + start, length)) return false;
      std::lock_guard lock(mutex_);
      streamed_bytes_sent_ += length;
      return true;
    };
    if (answer.chunked) {
      out.set_chunked_content_provider(answer.content_type, provide);
    } else {
      out.set_content_provider(answer.streamed_bytes, answer.content_type,
                               [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return provide(offset, sink);
                               });
    }
  };
  server_->Post(kPath, [respond](const httplib::Request& in, httplib::Response& out,
                                 const httplib::ContentReader& reader) {
    std::string body;
    reader([&body](const char* data, std::size_t length) {
      body.append(data, length);
      return true;
    });
    respond(in, std::move(body), out);
  });
  server_->Get(kPath, [respond](const httplib::Request& in, httplib::Response& out) {
    respond(in, std::string(), out);
  });
  port_ = test::bind_loopback(*server_);
  if (port_ <= 0) {
    server_.reset();
    return false;
  }
  return test::serve_in_background(*server_, thread_, 8);
}

void FakeTranslateApi::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_signal_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string FakeTranslateApi::endpoint_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + kPath;
}

void FakeTranslateApi::answer_normally() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kNormal;
}

void FakeTranslateApi::answer_status(int status) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kStatus;
  canned_ = {status, "status " + std::to_string(status), "text/plain"};
}

void FakeTranslateApi::answer_not_json() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kNotJson;
}

void FakeTranslateApi::answer_error(std::string code, std::string message) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kError;
  canned_ = {200, error_body(code, message), "application/json"};
}

void FakeTranslateApi::answer_with_success_code() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kSuccessCode;
}

void FakeTranslateApi::answer_without_trans_result() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kNoTransResult;
}

void FakeTranslateApi::never_answer() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kNever;
}

void FakeTranslateApi::answer_raw(int status, std::string body, std::string content_type) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kRaw;
  canned_ = {status, std::move(body), std::move(content_type)};
}

void FakeTranslateApi::answer_one_line_short() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kLineShort;
}

void FakeTranslateApi::answer_one_line_extra() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kLineExtra;
}

void FakeTranslateApi::answer_redirect(int status, std::string location) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kRaw;
  canned_ = {status, "moved", "text/plain"};
  canned_.location = std::move(location);
}

void FakeTranslateApi::answer_streamed(std::size_t bytes, bool chunked) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kRaw;
  canned_ = {200, "{\"from\":\"en\",\"to\":\"zh\",\"trans_result\":[{\"src\":\"a\",\"dst\":\"",
             "application/json"};
  canned_.streamed_bytes = bytes;
  canned_.chunked = chunked;
  streamed_bytes_sent_ = 0;
}

std::size_t FakeTranslateApi::streamed_bytes_sent() const {
  std::lock_guard lock(mutex_);
  return streamed_bytes_sent_;
}

FakeTranslateApi::Request FakeTranslateApi::last_request() const {
  std::lock_guard lock(mutex_);
  return last_request_;
}

int FakeTranslateApi::request_count() const {
  std::lock_guard lock(mutex_);
  return request_count_;
}

FakeTranslateApi::Answer FakeTranslateApi::answer_for(const Request& request) {
  Mode mode;
  Answer canned;
  {
    std::lock_guard lock(mutex_);
    last_request_ = request;
    ++request_count_;
    mode = mode_;
    canned = canned_;
  }
  switch (mode) {
    case Mode::kStatus:
    case Mode::kError:
    case Mode::kRaw:
      return canned;
    case Mode::kNotJson:
      return {200, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"};
    case Mode::kNever:
      hold_until_stopped();
      return {503, "stopped", "text/plain"};
    case Mode::kSuccessCode:
      return translate_answer(request, true, true, 0);
    case Mode::kNoTransResult:
      return translate_answer(request, false, false, 0);
    case Mode::kLineShort:
      return translate_answer(request, false, true, -1);
    case Mode::kLineExtra:
      return translate_answer(request, false, true, +1);
    case Mode::kNormal:
      break;
  }
  return translate_answer(request, false, true, 0);
}

void FakeTranslateApi::hold_until_stopped() {
  std::unique_lock lock(mutex_);
  stopped_signal_.wait_for(lock, kLongestHold, [this] { return stopping_; });
}

FakeTranslateApi::Answer FakeTranslateApi::translate_answer(const Request& request,
                                                            bool with_success_code,
                                                            bool with_trans_result,
                                                            int extra_entries) const {
  const std::string q = request.param("q");
  const std::string from = request.param("from");
  const std::string to = request.param("to");
  const std::string appid = request.param("appid");
  const std::string salt = request.param("salt");
  const std::string sign = request.param("sign");
  if (q.empty() || from.empty() || to.empty() || appid.empty() || salt.empty() || sign.empty()) {
    return {200, error_body("54000", "PARAM_FROM_TO_OR_Q_EMPTY")};
  }
  if (appid != app_id_) return {200, error_body("52003", "UNAUTHORIZED USER")};
  if (sign != expected_sign(appid, q, salt, secret_key_)) {
    return {200, error_body("54001", "Invalid Sign")};
  }
  if (to == "auto") return {200, error_body("58001", "INVALID_TO_PARAM")};

  const std::string reported_from = from != "auto" ? from : has_non_ascii(q) ? "zh" : "en";
  std::string body = "{";
  if (with_success_code) body += "\"error_code\":\"52000\",";
  body += "\"from\":" + json_quote(reported_from) + ",\"to\":" + json_quote(to);
  if (with_trans_result) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= q.size()) {
      std::size_t end = q.find('\n', start);
      if (end == std::string::npos) end = q.size();
      std::string_view line(q.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) {
        entries.push_back("{\"src\":" + json_quote(line) + ",\"dst\":" +
                          json_quote(translate_line(to, line)) + "}");
      }
      start = end + 1;
    }
    if (extra_entries < 0 && !entries.empty()) entries.pop_back();
    if (extra_entries > 0 && !entries.empty()) entries.push_back(entries.back());
    body += ",\"trans_result\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) body += (i == 0 ? "" : ",") + entries[i];
    body += "]";
  }
  body += "}";
  return {200, body};
}

std::string FakeTranslateApi::translate_line(std::string_view to, std::string_view line) {
  if (to == "zh" && line.size() >= 4 && line.substr(0, 3) == "EN<" && line.back() == '>') {
    std::string text(line.substr(3, line.size() - 4));
    text = replace_all(std::move(text), "我们", "咱们");
    text = replace_all(std::move(text), "文章", "文稿");
    text = replace_all(std::move(text), "非常", "十分");
    text = replace_all(std::move(text), "很", "挺");
    return text;
  }
  std::string out;
  for (char c : to) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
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
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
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

std::string FakeTranslateApi::expected_sign(std::string_view app_id, std::string_view q_utf8,
                                            std::string_view salt, std::string_view secret_key) {
  std::string input;
  input.append(app_id).append(q_utf8).append(salt).append(secret_key);
  return test::md5_hex(input);
}

}  // namespace yz
