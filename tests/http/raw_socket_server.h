// RawSocketServer: a test server on 127.0.0.1 that speaks bytes rather than
// HTTP, for answers no well-behaved server library gives (a body cut off
// mid-way, no answer at all, a header in an odd letter case, a request line
// longer than a library accepts).
//
// It listens on an ephemeral port from construction to destruction and
// handles one connection at a time on its own thread: it reads the request
// head (up to the blank line, at most 1 MB, at most 5 s), hands it to the
// handler, and closes the connection when the handler returns. Handlers that
// wait should use wait_for_stop() so that destruction is never held up.
#ifndef YANZHOU_TESTS_HTTP_RAW_SOCKET_SERVER_H_
#define YANZHOU_TESTS_HTTP_RAW_SOCKET_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tests/http/test_socket.h"

namespace yz::testing {

class RawSocketServer {
 public:
  using Handler = std::function<void(RawSocketServer& server, SocketHandle connection, const std::string& head)>;

  // With read_request_head false the handler runs as soon as a connection
  // is accepted (for peers that send no HTTP head, such as a TLS client).
  explicit RawSocketServer(Handler handler, bool read_request_head = true)
      : handler_(std::move(handler)), read_request_head_(read_request_head) {
    listener_ = open_tcp_socket();
    if (listener_ != kNoSocket) {
      const int port = bind_loopback(listener_);
      if (port != 0 && ::listen(listener_, 8) == 0) port_ = port;
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~RawSocketServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    thread_.join();
    if (listener_ != kNoSocket) close_socket(listener_);
  }

  int port() const { return port_; }  // 0 when the socket could not be set up
  std::string last_head() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_head_;
  }

  // Blocks until the server is being destroyed or the time is up.
  void wait_for_stop(std::chrono::milliseconds at_most) {
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_.wait_for(lock, at_most, [this] { return stopping_; });
  }

  static void send_all(SocketHandle connection, std::string_view data) { testing::send_all(connection, data); }

 private:
  bool stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

  void serve() {
    while (!stopping()) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll_sockets(&waiting, 1, 50) <= 0) continue;
      SocketHandle connection = ::accept(listener_, nullptr, nullptr);
      if (connection == kNoSocket) continue;
      std::string head = read_request_head_ ? read_head(connection) : std::string();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last_head_ = head;
      }
      handler_(*this, connection, head);
      close_socket(connection);
    }
  }

  static std::string read_head(SocketHandle connection) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[65536];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20) &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd readable{connection, POLLIN, 0};
      if (poll_sockets(&readable, 1, 100) <= 0) continue;
      const auto got = ::recv(connection, buffer, static_cast<int>(sizeof buffer), 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    return head;
  }

  Handler handler_;
  bool read_request_head_;
  SocketHandle listener_ = kNoSocket;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::string last_head_;
};

}  // namespace yz::testing

#endif  // YANZHOU_TESTS_HTTP_RAW_SOCKET_SERVER_H_
