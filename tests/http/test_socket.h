// The few socket calls the tests' own servers make, on POSIX sockets and on
// Winsock alike: a handle type, closing, polling, sending without a signal,
// and a loopback port where nothing listens.
#ifndef YANZHOU_TESTS_HTTP_TEST_SOCKET_H_
#define YANZHOU_TESTS_HTTP_TEST_SOCKET_H_

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <string_view>

namespace yz::testing {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;
using SocketLength = int;
inline void close_socket(SocketHandle socket) { ::closesocket(socket); }
inline int poll_sockets(pollfd* sockets, unsigned long count, int timeout_ms) {
  return ::WSAPoll(sockets, count, timeout_ms);
}
inline constexpr int kSendFlags = 0;  // Winsock raises no signal
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
using SocketLength = socklen_t;
inline void close_socket(SocketHandle socket) { ::close(socket); }
inline int poll_sockets(pollfd* sockets, nfds_t count, int timeout_ms) { return ::poll(sockets, count, timeout_ms); }
inline constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer is no reason to die
#endif

// A TCP socket; Winsock is started on first use (and left running: the
// process ends with the test binary).
inline SocketHandle open_tcp_socket() {
#ifdef _WIN32
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return kNoSocket;
#endif
  return ::socket(AF_INET, SOCK_STREAM, 0);
}

// Binds the socket to 127.0.0.1 at a port the system picks; the port, or 0.
inline int bind_loopback(SocketHandle socket) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  SocketLength length = sizeof(address);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// A port on 127.0.0.1 that nothing listens on: bound once, then released.
inline int closed_port() {
  SocketHandle socket = open_tcp_socket();
  if (socket == kNoSocket) return 0;
  const int port = bind_loopback(socket);
  close_socket(socket);
  return port;
}

// Sends all the bytes unless the peer goes away.
inline void send_all(SocketHandle connection, std::string_view data) {
  while (!data.empty()) {
    const auto sent = ::send(connection, data.data(), static_cast<int>(data.size()), kSendFlags);
    if (sent <= 0) return;
    data.remove_prefix(static_cast<size_t>(sent));
  }
}

}  // namespace yz::testing

#endif  // YANZHOU_TESTS_HTTP_TEST_SOCKET_H_
