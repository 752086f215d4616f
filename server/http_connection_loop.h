// HttpConnectionLoop: the connections of the local HTTP server, all served
// by one thread that waits on every socket at once (poll), so a connection
// holds a socket and its buffers, never a thread. A slow client therefore
// keeps nobody else waiting, however many such clients there are.
//
// Each request must be whole (head and body) within `request_deadline`,
// counted from the connection's start or, on a kept-alive connection, from
// the request's first byte; a client that trickles bytes gets 408 and is
// closed when it runs out, whatever it sends meanwhile. A kept-alive
// connection may wait `keep_alive` for its next request, and an answer
// must be taken within `send_deadline`. A connection past
// `max_connections`, or past `max_connections_per_client` from one client
// address, is answered 503 and closed at once.
//
// A complete request goes to the on_request handler on the loop's thread,
// with an HttpReply that may be answered at once or later from any thread
// (so long work runs elsewhere and the loop goes on). Requests of one
// connection are answered in order: the next is read only after the answer
// to the one before has been sent. A request that cannot be read (see
// HttpFault) is answered with on_fault's answer and the connection closed.
// A connection that closes after its answer is half-closed first and what
// the client still sends is read off and dropped for a moment, so that the
// client reads the answer rather than a reset.
//
// Thread-safe: stop() may be called from any thread while run() blocks;
// HttpReply::send() from any thread, also after the loop has gone.
#ifndef YANZHOU_SERVER_HTTP_CONNECTION_LOOP_H_
#define YANZHOU_SERVER_HTTP_CONNECTION_LOOP_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/http_message.h"
#include "server/http_request_reader.h"

namespace yz {

struct HttpServerLimits {
  std::chrono::milliseconds request_deadline{10000};
  std::chrono::milliseconds keep_alive{5000};
  std::chrono::milliseconds send_deadline{30000};
  // How long a closing connection's further input is read off and dropped.
  std::chrono::milliseconds linger{2000};
  std::size_t max_connections = 512;
  std::size_t max_connections_per_client = 128;
  HttpReadLimits read;
};

namespace detail {
struct ReplyChannel;
}

// The answer to one request; move-only. send() may be called from any
// thread, once (later calls do nothing). A reply dropped unsent answers
// with on_fault(nullopt), a 500, so no client waits forever.
class HttpReply {
 public:
  HttpReply() = default;
  HttpReply(HttpReply&& other) noexcept;
  HttpReply& operator=(HttpReply&& other) noexcept;
  HttpReply(const HttpReply&) = delete;
  HttpReply& operator=(const HttpReply&) = delete;
  ~HttpReply();

  void send(HttpResponse response);

 private:
  friend class HttpConnectionLoop;
  HttpReply(std::shared_ptr<detail::ReplyChannel> channel, std::uint64_t connection);
  void give_back(std::optional<HttpResponse> response);

  std::shared_ptr<detail::ReplyChannel> channel_;
  std::uint64_t connection_ = 0;
};

class HttpConnectionLoop {
 public:
  struct Handlers {
    // A whole request, on the loop's thread; keep it short and hand long
    // work to another thread with the reply.
    std::function<void(ServerRequest request, HttpReply reply)> on_request;
    // The head of each request once it is whole, before the body is read
    // (when one is still to come), on the loop's thread: an answer refuses
    // the request (the connection then closes); nullopt reads on. May be
    // empty.
    std::function<std::optional<HttpResponse>(const ServerRequest& head)> on_head;
    // The answer for a request that cannot be read or a connection that is
    // refused; nullopt: for a reply dropped unsent (a 500).
    std::function<HttpResponse(std::optional<HttpFault> fault)> on_fault;
  };

  HttpConnectionLoop(HttpServerLimits limits, Handlers handlers);
  ~HttpConnectionLoop();
  HttpConnectionLoop(const HttpConnectionLoop&) = delete;
  HttpConnectionLoop& operator=(const HttpConnectionLoop&) = delete;

  // Listens on the host's first address that can be bound ("127.0.0.1",
  // "::1", "localhost", "0.0.0.0", "::"); port 0 lets the system pick.
  // False with a one-line message when it cannot.
  bool bind(const std::string& host, int port, std::string* error);
  // The bound port (after bind()).
  int port() const { return port_; }
  // Serves until stop(). Then it stops taking connections, sends the
  // answers already given (for at most `linger`), and closes every
  // connection before it returns.
  void run();
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace yz

#endif  // YANZHOU_SERVER_HTTP_CONNECTION_LOOP_H_
