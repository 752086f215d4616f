// Non-blocking TCP sockets for a server's poll loop: listening, accepting,
// reading and writing without waiting, and waking the loop from another
// thread.
//
// A platform seam: stream_socket_posix.cc (poll, a pipe to wake) here, a
// Windows twin beside it (Winsock, WSAPoll, a loopback socket pair to wake,
// as WSAPoll waits on sockets only). Functions may be called from any
// thread; a socket belongs to one thread at a time. Nothing throws.
#ifndef YANZHOU_PLATFORM_STREAM_SOCKET_H_
#define YANZHOU_PLATFORM_STREAM_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace yz {

// A socket of the system (a descriptor on Linux, a SOCKET on Windows).
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// What a socket is waited for and what it became.
enum SocketEvent : short {
  kSocketReadable = 1,
  kSocketWritable = 2,
  kSocketHangUp = 4,  // the peer closed; reads give what is left, then 0
  kSocketError = 8,
};

struct SocketWait {
  SocketHandle socket = kNoSocket;
  short events = 0;   // SocketEvent bits asked for
  short revents = 0;  // SocketEvent bits that happened (set by wait_for_sockets)
};

// Waits until one socket is ready or `timeout_ms` passed. The number of
// sockets ready; 0 on time-out or an interrupting signal; -1 on failure.
int wait_for_sockets(std::vector<SocketWait>& sockets, int timeout_ms);

// A non-blocking socket listening on host:port (port 0: one the system
// picks), the port bound in `bound_port`. kNoSocket and a message in English
// for the log ("cannot listen on host:port: ...") on failure.
SocketHandle listen_on(const std::string& host, int port, std::string* error, int& bound_port);

enum class AcceptOutcome {
  kAccepted,        // `accepted` is a new non-blocking socket, TCP_NODELAY on
  kNone,            // nothing waiting
  kRetry,           // a client gave up before it was taken; try again
  kOutOfResources,  // the process or the system has no room for a socket now
};
// Takes one waiting connection; `client` gets the peer's address as text
// (an IPv4 client reached over IPv6 as IPv4, so that it counts as one).
AcceptOutcome accept_client(SocketHandle listener, SocketHandle& accepted, std::string& client);

// Reads or writes what can be done at once: the byte count (0 from
// receive_some: the peer has closed), kWouldBlock, or kSocketFailed. A peer
// that went away never raises a signal.
inline constexpr long kWouldBlock = -1;
inline constexpr long kSocketFailed = -2;
long receive_some(SocketHandle socket, char* buffer, std::size_t size);
long send_some(SocketHandle socket, const char* bytes, std::size_t size);

// No more sending; the peer reads the end of the stream.
void shutdown_sending(SocketHandle socket);
void close_socket(SocketHandle socket);

// A pair that wakes a waiting loop: `read_end` is waited on for
// kSocketReadable, wake() on `write_end` makes it so (from any thread;
// wakes already pending are enough), drain_wakes() takes them away.
bool make_wake_pair(SocketHandle& read_end, SocketHandle& write_end);
void wake(SocketHandle write_end);
void drain_wakes(SocketHandle read_end);

}  // namespace yz

#endif  // YANZHOU_PLATFORM_STREAM_SOCKET_H_
