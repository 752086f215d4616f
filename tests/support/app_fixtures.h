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
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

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
class FakeService {
 public:
  struct Page {
    int status = 200;
    std::string body;
  };

  // delay_ms: how long each answer is held back.
  FakeService(Page configuration, Page announcement, int delay_ms = 0) {
    server_.Get("/svc/peizhi.php", [this, configuration, delay_ms](const httplib::Request&,
                                                                   httplib::Response& res) {
      count();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      res.status = configuration.status;
      res.set_content(configuration.body, "text/html");
    });
    server_.Get("/svc/gonggao.php", [this, announcement, delay_ms](const httplib::Request&,
                                                                   httplib::Response& res) {
      count();
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      res.status = announcement.status;
      res.set_content(announcement.body, "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) {
      thread_ = std::thread([this] { server_.listen_after_bind(); });
      for (int i = 0; i < 200 && !server_.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~FakeService() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  bool running() const { return port_ > 0 && server_.is_running(); }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/svc/"; }
  int requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void count() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_;
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int requests_ = 0;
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
