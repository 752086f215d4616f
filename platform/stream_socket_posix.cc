/*
 * Implements the socket functions over POSIX descriptors. SocketHandle values are plain file
 * descriptors, SocketEvent bits are translated to and from poll flags, and every socket and pipe
 * made here is non-blocking and close-on-exec. listen_on tries each resolved address until one
 * binds, and accept_client sorts accept4 errors into outcomes. receive_some and send_some retry on
 * EINTR and map EAGAIN to kWouldBlock. The wake pair is a non-blocking pipe whose unread bytes
 * keep the read end readable.
 */
#include "platform/stream_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_address.h"

namespace yz {

namespace {

int fd_of(SocketHandle socket) { return static_cast<int>(socket); }

short poll_events_of(short events) {
  short out = 0;
  if (events & kSocketReadable) out |= POLLIN;
  if (events & kSocketWritable) out |= POLLOUT;
  return out;
}

// poll reports POLLHUP and POLLERR even when they were not asked for, so they become hang-up and
// error bits whatever was requested; POLLNVAL (a descriptor that is not open) also counts as an
// error.
short socket_events_of(short revents) {
  short out = 0;
  if (revents & POLLIN) out |= kSocketReadable;
  if (revents & POLLOUT) out |= kSocketWritable;
  if (revents & POLLHUP) out |= kSocketHangUp;
  if (revents & (POLLERR | POLLNVAL)) out |= kSocketError;
  return out;
}

}  // namespace

int wait_for_sockets(std::vector<SocketWait>& sockets, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(sockets.size());
  for (const SocketWait& wait : sockets) fds.push_back({fd_of(wait.socket), poll_events_of(wait.events), 0});
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  // A signal during the wait counts as a time-out, and revents are not updated in that case.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  for (std::size_t i = 0; i < fds.size(); ++i) sockets[i].revents = socket_events_of(fds[i].revents);
  return ready;
}

SocketHandle listen_on(const std::string& host, int port, std::string* error, int& bound_port) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV: the port is already a number, so no service lookup is done.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    *error = "cannot listen on " + where + " (not an address of this machine)";
    return kNoSocket;
  }
  int listener = -1;
  int last_error = 0;
  // The first address that both binds and listens wins; last_error keeps the errno of the latest
  // failure for the message.
  for (addrinfo* address = found; address != nullptr && listener < 0; address = address->ai_next) {
    const int fd =
        ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, address->ai_addr, address->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      last_error = errno;
      ::close(fd);
      continue;
    }
    listener = fd;
  }
  ::freeaddrinfo(found);
  if (listener < 0) {
    *error = "cannot listen on " + where + ": " + std::strerror(last_error) +
             " (address in use, or not an address of this machine)";
    return kNoSocket;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  // The port is read back from the socket, so a request for port 0 reports the port the system
  // chose.
  bound_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return listener;
}

AcceptOutcome accept_client(SocketHandle listener, SocketHandle& accepted, std::string& client) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd =
      ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // ECONNABORTED means the client gave up between arriving and being accepted.
    if (errno == EINTR || errno == ECONNABORTED) return AcceptOutcome::kRetry;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      return AcceptOutcome::kOutOfResources;
    }
    // Anything else, EAGAIN included, is reported as nothing waiting.
    return AcceptOutcome::kNone;
  }
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  accepted = fd;
  client = socket_address_text(address);
  return AcceptOutcome::kAccepted;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::recv(fd_of(socket), buffer, size, 0);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kSocketFailed;
  }
}

long send_some(SocketHandle socket, const char* bytes, std::size_t size) {
  for (;;) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the send fails with EPIPE instead,
    // which becomes kSocketFailed.
    const ssize_t sent = ::send(fd_of(socket), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kSocketFailed;
  }
}

void shutdown_sending(SocketHandle socket) { ::shutdown(fd_of(socket), SHUT_WR); }

void close_socket(SocketHandle socket) {
  if (socket != kNoSocket) ::close(fd_of(socket));
}

bool make_wake_pair(SocketHandle& read_end, SocketHandle& write_end) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  read_end = fds[0];
  write_end = fds[1];
  return true;
}

void wake(SocketHandle write_end) {
  const char byte = 1;
  // A full pipe already wakes the loop.
  [[maybe_unused]] const ssize_t written = ::write(fd_of(write_end), &byte, 1);
}

void drain_wakes(SocketHandle read_end) {
  char sink[256];
  // Reads until the pipe is empty (read fails with EAGAIN) or closed.
  while (::read(fd_of(read_end), sink, sizeof sink) > 0) {
  }
}

}  // namespace yz
