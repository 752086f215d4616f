// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include "platform/stream_socket.h"

#include <algorithm>

#include "platform/socket_address.h"

namespace yz {

namespace {

// SocketHandle and SOCKET convert by plain casts both ways, so a handle passed back in is the
// socket value that listen_on, accept_client or make_wake_pair returned.
SOCKET socket_of(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// Winsock is started once for the process, on first use, and left running
// until the process ends.
bool winsock_started() {
  // A function-local static is initialized once even when first calls run concurrently. A failed
  // WSAStartup is never retried, so every later caller also sees false.
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

bool set_non_blocking(SOCKET socket) {
  u_long on = 1;
  return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

// Turns a Winsock error number into the system's English message. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer in `text`,
// which LocalFree releases.
std::string error_text(int error) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                       reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) {
    // The first call only measures the UTF-8 size and the second fills the resized string.
    // `length` excludes the terminating null, so none lands in the result.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr, nullptr);
    // Trailing line ends and full stops are trimmed so the text fits inside a longer sentence
    // after ": ".
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) {
      result.pop_back();
    }
  }
  if (text != nullptr) ::LocalFree(text);
  // When the system has no message, or it trims to nothing, the text falls back to "Winsock error
  // N".
  return result.empty() ? "Winsock error " + std::to_string(error) : result;
}

}  // namespace

// Converts the portable readable and writable flags to WSAPoll's, waits, and writes each result
// into `revents` at the same index. Returns the number of ready sockets, 0 on timeout, or -1 on
// failure, when no `revents` is touched. A negative timeout waits without limit.
int wait_for_sockets(std::vector<SocketWait>& sockets, int timeout_ms) {
  std::vector<WSAPOLLFD> fds;
  fds.reserve(sockets.size());
  for (const SocketWait& wait : sockets) {
    SHORT events = 0;
    if (wait.events & kSocketReadable) events |= POLLRDNORM;
    if (wait.events & kSocketWritable) events |= POLLWRNORM;
    fds.push_back({socket_of(wait.socket), events, 0});
  }
  const int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
  if (ready == SOCKET_ERROR) return -1;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    const SHORT revents = fds[i].revents;
    short out = 0;
    if (revents & (POLLRDNORM | POLLRDBAND)) out |= kSocketReadable;
    if (revents & POLLWRNORM) out |= kSocketWritable;
    if (revents & POLLHUP) out |= kSocketHangUp;
    if (revents & (POLLERR | POLLNVAL)) out |= kSocketError;
    sockets[i].revents = out;
  }
  return ready;
}

// Resolves `host` and `port` for a passive stream socket and keeps the first resolved address that
// opens, binds and listens. `last_error` holds the most recent failure for the message. Port 0
// lets the system pick, and `bound_port` reports the port actually bound.
SocketHandle listen_on(const std::string& host, int port, std::string* error, int& bound_port) {
  const std::string where = host + ":" + std::to_string(port);
  if (!winsock_started()) {
    *error = "cannot listen on " + where + ": Winsock did not start";
    return kNoSocket;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV: the port is passed as decimal text, so no service-name lookup takes place.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    *error = "cannot listen on " + where + " (not an address of this machine)";
    return kNoSocket;
  }
  SOCKET listener = INVALID_SOCKET;
  int last_error = 0;
  for (addrinfo* address = found; address != nullptr && listener == INVALID_SOCKET; address = address->ai_next) {
    // WSA_FLAG_NO_HANDLE_INHERIT: no program started later holds the port.
    const SOCKET socket = ::WSASocketW(address->ai_family, address->ai_socktype, address->ai_protocol, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
      last_error = ::WSAGetLastError();
      continue;
    }
    // Windows lets SO_REUSEADDR take a port another program listens on;
    // SO_EXCLUSIVEADDRUSE is the form that keeps a port to one listener.
    const BOOL yes = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    // Non-blocking is set before listening so a later accept never waits. The short-circuit skips
    // the remaining steps after the first failure, so WSAGetLastError holds that step's error.
    if (!set_non_blocking(socket) || ::bind(socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0 ||
        ::listen(socket, SOMAXCONN) != 0) {
      last_error = ::WSAGetLastError();
      ::closesocket(socket);
      continue;
    }
    listener = socket;
  }
  ::freeaddrinfo(found);
  if (listener == INVALID_SOCKET) {
    *error = "cannot listen on " + where + ": " + error_text(last_error) +
             " (address in use, or not an address of this machine)";
    return kNoSocket;
  }
  sockaddr_storage bound{};
  int length = sizeof bound;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  // Both address families keep the port in network byte order. A listener asked for port 0 reports
  // here whichever free port the system chose.
  bound_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return static_cast<SocketHandle>(listener);
}

// Maps a failed accept to the caller's next step: kRetry when a pending connection was reset or
// the call was interrupted, kOutOfResources when descriptors or buffers ran out, and kNone
// otherwise. kNone includes WSAEWOULDBLOCK when no connection waits.
AcceptOutcome accept_client(SocketHandle listener, SocketHandle& accepted, std::string& client) {
  sockaddr_storage address{};
  int length = sizeof address;
  const SOCKET socket = ::accept(socket_of(listener), reinterpret_cast<sockaddr*>(&address), &length);
  if (socket == INVALID_SOCKET) {
    const int error = ::WSAGetLastError();
    if (error == WSAECONNRESET || error == WSAEINTR) return AcceptOutcome::kRetry;
    if (error == WSAEMFILE || error == WSAENOBUFS) return AcceptOutcome::kOutOfResources;
    return AcceptOutcome::kNone;
  }
  // An accepted socket takes the listener's non-blocking mode on Windows;
  // set anyway, it costs nothing.
  set_non_blocking(socket);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  // TCP_NODELAY sends small writes at once instead of holding them back to combine them.
  const BOOL yes = TRUE;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  accepted = static_cast<SocketHandle>(socket);
  client = socket_address_text(address);
  return AcceptOutcome::kAccepted;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  // The size is capped at 2^30 bytes so the cast to int cannot overflow. A 3 GiB request reads at
  // most 1 GiB, and the caller sees the short count. A return of 0 is recv's end of stream.
  const int got = ::recv(socket_of(socket), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
  if (got != SOCKET_ERROR) return got;
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK ? kWouldBlock : kSocketFailed;
}

long send_some(SocketHandle socket, const char* bytes, std::size_t size) {
  const int sent = ::send(socket_of(socket), bytes, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
  if (sent != SOCKET_ERROR) return sent;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kSocketFailed;
}

// The peer reads end of stream while this side can still receive.
void shutdown_sending(SocketHandle socket) { ::shutdown(socket_of(socket), SD_SEND); }

void close_socket(SocketHandle socket) {
  // kNoSocket is ignored, so callers can close a handle that was never opened.
  if (socket != kNoSocket) ::closesocket(socket_of(socket));
}

// WSAPoll waits on sockets only, so the wake pair is a TCP connection over
// the loopback interface made to itself through a listener closed at once.
bool make_wake_pair(SocketHandle& read_end, SocketHandle& write_end) {
  // The listener's port stays 0, so bind takes a free loopback port and getsockname writes it into
  // `address` for connect. The sockets are still blocking here, so connect and accept complete
  // before returning.
  if (!winsock_started()) return false;
  SOCKET listener = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  SOCKET writer = INVALID_SOCKET;
  SOCKET reader = INVALID_SOCKET;
  const BOOL yes = TRUE;
  ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ::listen(listener, 1) == 0) {
    writer = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (writer != INVALID_SOCKET && ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // Only the writer's own connection is taken: another program could
      // connect to the listener in the moment it is open.
      sockaddr_in writer_end{};
      sockaddr_in peer{};
      int writer_length = sizeof writer_end;
      int peer_length = sizeof peer;
      reader = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peer_length);
      if (reader != INVALID_SOCKET &&
          (::getsockname(writer, reinterpret_cast<sockaddr*>(&writer_end), &writer_length) != 0 ||
           writer_end.sin_port != peer.sin_port || writer_end.sin_addr.s_addr != peer.sin_addr.s_addr)) {
        ::closesocket(reader);
        reader = INVALID_SOCKET;
      }
    }
  }
  ::closesocket(listener);
  // Any failure up to here closes whichever end exists and reports false. Past it, the reader is
  // kept from child processes, and TCP_NODELAY sends a one-byte wake at once.
  if (reader == INVALID_SOCKET || !set_non_blocking(reader) || !set_non_blocking(writer)) {
    if (reader != INVALID_SOCKET) ::closesocket(reader);
    if (writer != INVALID_SOCKET) ::closesocket(writer);
    return false;
  }
  ::SetHandleInformation(reinterpret_cast<HANDLE>(reader), HANDLE_FLAG_INHERIT, 0);
  ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  read_end = static_cast<SocketHandle>(reader);
  write_end = static_cast<SocketHandle>(writer);
  return true;
}

void wake(SocketHandle write_end) {
  const char byte = 1;
  // A full buffer already wakes the loop.
  ::send(socket_of(write_end), &byte, 1, 0);
}

// Reads until recv returns 0 or an error. On the non-blocking reader an empty buffer gives
// WSAEWOULDBLOCK, so one call empties every pending wake byte without waiting.
void drain_wakes(SocketHandle read_end) {
  char sink[256];
  while (::recv(socket_of(read_end), sink, sizeof sink, 0) > 0) {
  }
}

}  // namespace yz
