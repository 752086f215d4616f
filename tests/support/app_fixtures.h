// Fixtures shared by the tests of the program's commands and window: whole
// files written and read back, and a local server that plays the program's
// web service.
#ifndef YANZHOU_TESTS_SUPPORT_APP_FIXTURES_H_
#define YANZHOU_TESTS_SUPPORT_APP_FIXTURES_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/loopback_service.h"
#include "tests/support/temp_dir.h"

namespace yz::test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The program's web service on 127.0.0.1: answers peizhi.php and
// gonggao.php with the given status and body, each request counted.
class FakeService : public LoopbackService {
 public:
  struct Page {
    int status = 200;
    std::string body;
  };

  // delay_ms: how long each answer is held back. Serving once constructed.
  FakeService(Page configuration, Page announcement, int delay_ms = 0)
      : LoopbackService("/svc/", [configuration, announcement, delay_ms](const Request& request) {
          std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
          Answer answer;
          answer.content_type = "text/html";
          if (request.path == "/svc/peizhi.php") {
            answer.status = configuration.status;
            answer.body = configuration.body;
          } else if (request.path == "/svc/gonggao.php") {
            answer.status = announcement.status;
            answer.body = announcement.body;
          } else {
            answer.status = 404;
          }
          return answer;
        }) {
    running_ = start();
  }

  bool running() const { return running_; }
  // http://127.0.0.1:<port>/svc/
  std::string base_url() const { return url(); }
  int requests() const { return request_count(); }

 private:
  bool running_ = false;
};

// A base URL on 127.0.0.1 where nothing listens: a port that was bound a
// moment ago and released without listening, so connecting is refused.
inline std::string unreachable_base_url() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + "/svc/";
}

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_APP_FIXTURES_H_
