/*
 * Runs the server behind LoopbackService. start() builds a cpp-httplib server whose POST and GET
 * routes both turn the library's request into a Request and pass it to answer_for(). answer_for()
 * records the request and then, by the mode the switches set, returns the canned answer, holds the
 * request until stop(), or calls the handler. Answers go out as a whole body or, with next_piece,
 * piece by piece. mutex_ guards the mode, the records and the byte count, which the server's
 * threads share with the test's thread.
 */
#include "tests/support/loopback_service.h"

#include <httplib.h>

#include <chrono>

#include "tests/support/loopback_listen.h"
#include "text/ascii.h"
#include "text/form_codec.h"

namespace yz::test {

namespace {

constexpr auto kLongestHold = std::chrono::seconds(30);

// The request's fields: the query's, then an urlencoded body's over them
// (the first of a name in the body counts).
std::map<std::string, std::string> request_fields(const httplib::Request& in, std::string_view body, bool form_body) {
  // The map's range constructor keeps the first of a repeated query name, and the body's names
  // then replace the query's: query a=1 with body a=2&a=3 gives a=2.
  std::map<std::string, std::string> fields(in.params.begin(), in.params.end());
  if (!form_body) return fields;
  std::map<std::string, std::string> from_body;
  for (auto& [name, value] : parse_form_fields(body)) from_body.emplace(std::move(name), std::move(value));
  for (auto& [name, value] : from_body) fields[name] = std::move(value);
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

LoopbackService::LoopbackService(std::string path, Handler normal, std::size_t workers)
    : path_(std::move(path)), normal_(std::move(normal)), workers_(workers) {}

LoopbackService::~LoopbackService() { stop(); }

bool LoopbackService::start() {
  // A second start() while a server exists does nothing.
  if (server_) return false;
  server_ = std::make_unique<httplib::Server>();
  // One request per connection: an idle kept-alive connection would hold
  // stop() for the library's keep-alive timeout (5 s).
  server_->set_keep_alive_max_count(1);
  auto respond = [this](const httplib::Request& in, Request request, httplib::Response& out) {
    request.method = in.method;
    request.path = in.path;
    for (const auto& [key, value] : in.headers) request.headers.emplace_back(key, value);
    // The header name matches in any letter case, but the value's prefix matches only exactly.
    const bool form_body = request.header("Content-Type").starts_with("application/x-www-form-urlencoded");
    request.form = request_fields(in, request.body, form_body);
    Answer answer = answer_for(request);
    out.status = answer.status;
    for (const auto& [name, value] : answer.headers) out.set_header(name, value);
    if (!answer.next_piece) {
      out.set_content(answer.body, answer.content_type.c_str());
      return;
    }
    // offset is how much of the body the library has written so far. An empty piece ends the body,
    // and a failed write, such as to a client that has left, returns false so the library stops
    // asking.
    auto provide = [this, next = std::move(answer.next_piece)](std::size_t offset, httplib::DataSink& sink) {
      const std::string piece = next(offset);
      if (piece.empty()) {
        sink.done();
        return true;
      }
      if (!sink.write(piece.data(), piece.size())) return false;
      std::lock_guard lock(mutex_);
      streamed_bytes_sent_ += piece.size();
      return true;
    };
    // With a length, the library keeps calling until the offset reaches it, so the pieces must add
    // up to it; the length argument it passes is not used.
    if (answer.streamed_length) {
      out.set_content_provider(
          *answer.streamed_length, answer.content_type,
          [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    } else {
      out.set_chunked_content_provider(answer.content_type, provide);
    }
  };
  // A path ending in "/" stands for every path under it (the library takes
  // patterns as regular expressions).
  const std::string pattern = path_.ends_with('/') ? path_ + ".*" : path_;
  // The body is read here rather than by the library, which would refuse
  // form bodies above 8 KB; services take much longer queries.
  server_->Post(pattern,
                [respond](const httplib::Request& in, httplib::Response& out, const httplib::ContentReader& reader) {
                  Request request;
                  request.arrived = std::chrono::steady_clock::now();
                  // The whole body is read before answering; returning true asks for the next
                  // chunk.
                  reader([&request](const char* data, std::size_t length) {
                    request.body.append(data, length);
                    return true;
                  });
                  respond(in, std::move(request), out);
                });
  server_->Get(pattern, [respond](const httplib::Request& in, httplib::Response& out) {
    Request request;
    request.arrived = std::chrono::steady_clock::now();
    respond(in, std::move(request), out);
  });
  port_ = test::bind_loopback(*server_);
  // A failed bind drops the server so that start() can be tried again.
  if (port_ <= 0) {
    server_.reset();
    return false;
  }
  // When serving fails, the server is kept so that stop() can still stop it and join the thread.
  return test::serve_in_background(*server_, thread_, workers_);
}

void LoopbackService::stop() {
  {
    std::lock_guard lock(mutex_);
    // Stopping is signalled before the server stops, so requests held by never_answer() return
    // before the server's workers are joined.
    stopping_ = true;
  }
  stopped_signal_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string LoopbackService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LoopbackService::url() const { return base_url() + path_; }

void LoopbackService::answer_normally() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kNormal;
}

void LoopbackService::answer_with(Answer answer) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::kCanned;
  canned_ = std::move(answer);
  // The streamed byte count restarts so that a test measures only this answer.
  streamed_bytes_sent_ = 0;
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

std::size_t LoopbackService::streamed_bytes_sent() const {
  std::lock_guard lock(mutex_);
  return streamed_bytes_sent_;
}

bool LoopbackService::wait_for_stop(std::chrono::milliseconds longest) {
  std::unique_lock lock(mutex_);
  return stopped_signal_.wait_for(lock, longest, [this] { return stopping_; });
}

LoopbackService::Answer LoopbackService::answer_for(const Request& request) {
  Mode mode;
  Answer canned;
  {
    std::lock_guard lock(mutex_);
    // The mode and canned answer are copied under the lock and used after it, so the handler and
    // the hold in wait_for_stop, which takes mutex_ itself, both run without the lock held.
    last_request_ = request;
    ++request_count_;
    mode = mode_;
    canned = canned_;
  }
  switch (mode) {
    case Mode::kCanned:
      return canned;
    case Mode::kNever: {
      wait_for_stop(kLongestHold);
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
