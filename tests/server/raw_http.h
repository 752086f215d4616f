// RawHttp: a TCP connection to the server under test written byte by byte,
// from a chosen loopback address, for the requests an HTTP library will
// not send (cut off, trickled, malformed) and for clients that must look
// like different machines (127.0.0.2, 127.0.0.3, ...).
#ifndef YANZHOU_TESTS_SERVER_RAW_HTTP_H_
#define YANZHOU_TESTS_SERVER_RAW_HTTP_H_

#include <chrono>
#include <string>
#include <string_view>

namespace yz::test {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port from `source` (any port of it).
  RawConnection(int port, const std::string& source = "127.0.0.1");
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False once the server has closed (a reset, say).
  bool send(std::string_view bytes);
  // No more bytes from this side (the server reads the end).
  void shut_write();
  void close();

  // What the server sent until it closed the connection, or until `limit`
  // passed; `closed` tells which.
  struct Received {
    std::string bytes;
    bool closed = false;
  };
  Received read_until_closed(std::chrono::milliseconds limit);
  // Reads until `bytes` hold one whole answer after any "100 Continue"
  // (head and Content-Length body), or until `limit`; what was read.
  std::string read_answer(std::chrono::milliseconds limit);
  // Nothing came from the server (no answer, no end) within `wait`: the
  // connection is open and the server still waits for the request.
  bool quiet_for(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  std::string pending_;  // read beyond the last answer
};

// The first answer in `bytes` (after any interim 1xx answers).
struct Answer {
  int status = 0;  // 0: no status line
  std::string head;
  std::string body;
  std::size_t length = 0;  // bytes of `bytes` it took; 0: not whole
};
Answer first_answer(std::string_view bytes);

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SERVER_RAW_HTTP_H_
