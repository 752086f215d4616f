#include "tests/support/loopback_service.h"

#include <httplib.h>

#include <chrono>

#include "tests/support/loopback_listen.h"

namespace yz::test {

namespace {

constexpr auto kLongestHold = std::chrono::seconds(30);

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::map<std::string, std::string> parse_form(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      fields[form_decode(pair.substr(0, eq))] = form_decode(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return fields;
}

}  // namespace

std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LoopbackService::Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return value;
  }
  return {};
}

std::string LoopbackService::Request::field(const std::string& name) const {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

LoopbackService::LoopbackService(std::string path, Handler normal)
    : path_(std::move(path)), normal_(std::move(normal)) {}

LoopbackService::~LoopbackService() { stop(); }

bool LoopbackService::start() {
  if (server_) return false;
  server_ = std::make_unique<httplib::Server>();
  // One request per connection: an idle kept-alive connection would hold
  // stop() for the library's keep-alive timeout (5 s).
  server_->set_keep_alive_max_count(1);
  server_->Post(path_, [this](const httplib::Request& in, httplib::Response& out,
                              const httplib::ContentReader& reader) {
    Request request;
    reader([&request](const char* data, std::size_t length) {
      request.body.append(data, length);
      return true;
    });
    request.method = in.method;
    request.path = in.path;
    for (const auto& [key, value] : in.headers) request.headers.emplace_back(key, value);
    if (request.header("Content-Type").starts_with("application/x-www-form-urlencoded")) {
      request.form = parse_form(request.body);
    }
    const Answer answer = answer_for(request);
    out.status = answer.status;
    for (const auto& [name, value] : answer.headers) out.set_header(name, value);
    out.set_content(answer.body, answer.content_type.c_str());
  });
  port_ = test::bind_loopback(*server_);
  if (port_ <= 0) {
    server_.reset();
    return false;
  }
  return test::serve_in_background(*server_, thread_, 8);
}

void LoopbackService::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_signal_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string LoopbackService::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackService::url() const { return base_url() + path_; }

void LoopbackService::answer_normally() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kNormal;
}

void LoopbackService::answer_with(Answer answer) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kCanned;
  canned_ = std::move(answer);
}

void LoopbackService::never_answer() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kNever;
}

LoopbackService::Request LoopbackService::last_request() const {
  std::lock_guard lock(mutex_);
  return last_request_;
}

int LoopbackService::request_count() const {
  std::lock_guard lock(mutex_);
  return request_count_;
}

LoopbackService::Answer LoopbackService::answer_for(const Request& request) {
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
    case Mode::kCanned:
      return canned;
    case Mode::kNever: {
      std::unique_lock lock(mutex_);
      stopped_signal_.wait_for(lock, kLongestHold, [this] { return stopping_; });
      Answer late;
      late.status = 503;
      return late;
    }
    case Mode::kNormal:
      break;
  }
  return normal_(request);
}

}  // namespace yz::test
