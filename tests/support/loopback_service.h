// LoopbackService: a local HTTP server on 127.0.0.1 (a port the system
// picks) that answers POSTs to one path with a handler of the test's
// choosing, for fakes of web services. Started and stopped by the test that
// owns it.
//
// Switches replace the handler's answer for every later request until
// answer_normally(); requests are still recorded. All members are
// thread-safe; the server runs its handlers on its own threads.
#ifndef YANZHOU_TESTS_SUPPORT_LOOPBACK_SERVICE_H_
#define YANZHOU_TESTS_SUPPORT_LOOPBACK_SERVICE_H_

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    std::string body;  // exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::map<std::string, std::string> form;  // urlencoded body fields, decoded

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
  };

  using Handler = std::function<Answer(const Request&)>;

  LoopbackService(std::string path, Handler normal);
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

 private:
  enum class Mode { kNormal, kCanned, kNever };
  Answer answer_for(const Request& request);

  const std::string path_;
  const Handler normal_;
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
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_LOOPBACK_SERVICE_H_
