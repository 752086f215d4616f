#include "tests/support/loopback_service.h"

#include <httplib.h>

#include <chrono>

#include "tests/support/loopback_listen.h"
#include "text/ascii.h"
#include "text/form_codec.h"

namespace yz::test {

namespace {

constexpr auto kLongestHold = std::chrono::seconds(30);

std::map<std::string, std::string> parse_form(std::string_view body) {
  std::map<std::string, std::string> fields;
  for (auto& [name, value] : parse_form_fields(body)) fields[name] = std::move(value);
  return fields;
}

}  // namespace

std::string LoopbackService::Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_ascii_case(key, name)) return value;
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
