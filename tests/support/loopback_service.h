// LoopbackService: a local HTTP server on 127.0.0.1 (a port the system
// picks) that answers POSTs and GETs to one path (or, for a path ending in
// "/", to every path under it) with a handler of the test's choosing, for
// fakes of web services. Started and stopped by the test that owns it; a
// fake that derives from it stops it in its own destructor, before the
// state its handler reads is gone.
//
// Switches replace the handler's answer for every later request until
// answer_normally(); requests are still recorded. All members are
// thread-safe; the server runs its handlers on its own threads.
#ifndef YANZHOU_TESTS_SUPPORT_LOOPBACK_SERVICE_H_
#define YANZHOU_TESTS_SUPPORT_LOOPBACK_SERVICE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace yz::test {

class LoopbackService {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string body;                                          // exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    // The query's fields, then an urlencoded body's over them, decoded; of a
    // name given twice in the body the first counts.
    std::map<std::string, std::string> form;
    // When its headers were in, before the body was read.
    std::chrono::steady_clock::time_point arrived;

    // The first header of that name (any letter case), or "".
    std::string header(std::string_view name) const;
    // The decoded form field, or "".
    std::string field(const std::string& name) const;
  };

  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // A body made while it goes out, in place of `body`: called with the
    // bytes written so far, it gives the next piece, and "" ends the body.
    // With a streamed_length the answer carries that Content-Length (the
    // pieces add up to it); without one it is chunked.
    std::function<std::string(std::size_t written)> next_piece;
    std::optional<std::size_t> streamed_length;
  };

  using Handler = std::function<Answer(const Request&)>;

  // `workers`: how many requests are answered side by side.
  LoopbackService(std::string path, Handler normal, std::size_t workers = 8);
  virtual ~LoopbackService();  // stops the server
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  // Binds 127.0.0.1 on an ephemeral port and serves on a thread of its own.
  // False when it cannot listen. Returns once connections are accepted.
  bool start();
  // Ends held requests, stops serving and joins the thread; idempotent.
  void stop();

  int port() const { return port_; }
  std::string base_url() const;  // http://127.0.0.1:<port>
  std::string url() const;       // base_url() + path

  void answer_normally();
  void answer_with(Answer answer);
  // Holds each request unanswered until stop() (or 30 s at most).
  void never_answer();

  Request last_request() const;
  int request_count() const;
  // Bytes of streamed bodies written since start() or the last answer_with().
  std::size_t streamed_bytes_sent() const;

 protected:
  // Waits until stop() is called or `longest` has passed; true when stopping.
  bool wait_for_stop(std::chrono::milliseconds longest);

 private:
  enum class Mode { kNormal, kCanned, kNever };
  Answer answer_for(const Request& request);

  const std::string path_;
  const Handler normal_;
  const std::size_t workers_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopped_signal_;
  bool stopping_ = false;
  Mode mode_ = Mode::kNormal;
  Answer canned_;
  Request last_request_;
  int request_count_ = 0;
  std::size_t streamed_bytes_sent_ = 0;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_LOOPBACK_SERVICE_H_
