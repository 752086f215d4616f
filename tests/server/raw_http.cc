/*
 * A raw test connection over POSIX sockets. The constructor binds to a chosen local address and
 * connects to a loopback port, and leaves fd_ at -1 on any failure, so every later call sees no
 * connection. send writes until all bytes are out, and the readers poll against a deadline and
 * recv into a 4096-byte buffer. read_answer keeps the bytes past the first whole answer in
 * pending_. read_until_closed starts from those bytes and quiet_for checks them, so answers read
 * one after another stay in order. first_answer decides where one answer ends.
 */
#include "tests/server/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace yz::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, so a passed deadline makes poll return at once instead of getting a negative
// timeout, which poll takes as waiting forever.
int remaining_ms(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close();
  }
}

RawConnection::~RawConnection() { close(); }

// `other` is left at -1 so its destructor does not close the socket that moved here.
RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_), pending_(std::move(other.pending_)) {
  other.fd_ = -1;
}

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // With MSG_NOSIGNAL, a write to a closed peer fails with an error instead of raising SIGPIPE,
    // which would end the test process.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return fd_ >= 0;
}

void RawConnection::shut_write() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

RawConnection::Received RawConnection::read_until_closed(std::chrono::milliseconds limit) {
  Received received;
  // Starts from the bytes read_answer kept past its answer.
  received.bytes = std::move(pending_);
  pending_.clear();
  const Clock::time_point end = Clock::now() + limit;
  char buffer[4096];
  while (fd_ >= 0) {
    pollfd ready{fd_, POLLIN, 0};
    // A timeout or a poll error returns what arrived, with `closed` still false.
    if (::poll(&ready, 1, remaining_ms(end)) <= 0) return received;
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // recv returns 0 on an orderly close. An error such as a reset is counted as closed too.
    if (got <= 0) {
      received.closed = true;
      return received;
    }
    received.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

std::string RawConnection::read_answer(std::chrono::milliseconds limit) {
  std::string bytes = std::move(pending_);
  pending_.clear();
  const Clock::time_point end = Clock::now() + limit;
  char buffer[4096];
  while (fd_ >= 0) {
    const Answer answer = first_answer(bytes);
    // length is above 0 only when a whole answer, head and body, is in `bytes`.
    if (answer.length > 0) {
      // Bytes past the answer wait in pending_ for the next read.
      pending_ = bytes.substr(answer.length);
      bytes.resize(answer.length);
      return bytes;
    }
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, remaining_ms(end)) <= 0) break;
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // On timeout or close, the caller gets what was read, which first_answer finds not whole.
  return bytes;
}

bool RawConnection::quiet_for(std::chrono::milliseconds wait) {
  // Bytes already held are something the server sent, so the connection is not quiet.
  if (fd_ < 0 || !pending_.empty()) return false;
  pollfd ready{fd_, POLLIN, 0};
  // A close by the server also makes the socket readable, so 0 here means neither an answer nor an
  // end came.
  return ::poll(&ready, 1, static_cast<int>(wait.count())) == 0;
}

Answer first_answer(std::string_view bytes) {
  Answer answer;
  std::size_t start = 0;
  for (;;) {
    const std::size_t head_end = bytes.find("\r\n\r\n", start);
    // Needs both the end of the head and "HTTP/" at `start`. The substr calls keep short input in
    // range.
    if (head_end == std::string_view::npos || bytes.substr(start, 9).substr(0, 5) != "HTTP/") return answer;
    // "HTTP/1.1 " is nine bytes, so "HTTP/1.1 200 OK" gives 200 from the three bytes at offset 9.
    const int status = std::atoi(std::string(bytes.substr(start + 9, 3)).c_str());
    // An interim 1xx answer has no body: the search moves past its head to the next answer.
    if (status >= 100 && status < 200) {
      start = head_end + 4;
      continue;
    }
    answer.status = status;
    answer.head = std::string(bytes.substr(start, head_end - start));
    std::size_t length = 0;
    // Only this exact spelling is found. Without it, the body length is 0.
    const std::size_t field = answer.head.find("Content-Length: ");
    if (field != std::string::npos) length = std::stoul(answer.head.substr(field + 16));
    // Worked example: a head ending at 40 with a length of 5 is whole at 40 + 4 + 5 = 49 bytes.
    // With fewer bytes, status and head are set but length stays 0.
    if (bytes.size() < head_end + 4 + length) return answer;
    answer.body = std::string(bytes.substr(head_end + 4, length));
    answer.length = head_end + 4 + length;
    return answer;
  }
}

}  // namespace yz::test
