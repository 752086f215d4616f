// LocalServer: a cpp-httplib server on 127.0.0.1 at a free port, run on its
// own thread for the length of one test. Register routes on server() before
// start(); the destructor stops the server and joins its thread. Given an
// httplib::SSLServer (where cpp-httplib has TLS) it serves HTTPS and its URLs
// say so.
#ifndef YANZHOU_TESTS_HTTP_LOCAL_SERVER_H_
#define YANZHOU_TESTS_HTTP_LOCAL_SERVER_H_

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "tests/http/test_socket.h"  // closed_port(), for the tests that include this

namespace yz::testing {

class LocalServer {
 public:
  LocalServer() : server_(std::make_unique<httplib::Server>()), scheme_("http://") {}
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  explicit LocalServer(std::unique_ptr<httplib::SSLServer> tls) : server_(std::move(tls)), scheme_("https://") {}
#endif
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  ~LocalServer() { stop(); }

  httplib::Server& server() { return *server_; }

  // Binds and starts serving; false when no port could be bound. Requests
  // made right after it returns queue on the listening socket.
  bool start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a loop that is running.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return server_->is_running();
  }

  void stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string base() const { return scheme_ + "127.0.0.1:" + std::to_string(port_); }
  std::string url(std::string_view path) const { return base() + std::string(path); }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace yz::testing

#endif  // YANZHOU_TESTS_HTTP_LOCAL_SERVER_H_
