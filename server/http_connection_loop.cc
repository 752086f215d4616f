/*
 * Runs every connection of the server on one thread. Each turn polls the wake socket, the listener
 * and each connection's socket for the events its phase allows, then accepts, sends, reads, takes
 * posted replies, checks deadlines and removes closed connections. Bytes go from a socket into
 * Connection::in, through the HttpRequestReader, to on_request. The answer comes back through an
 * HttpReply posted on the shared ReplyChannel, is serialized into Connection::out and sent. A
 * connection moves Waiting, Reading, Handling, Sending, then back to Waiting or into Lingering
 * before it closes; bind() must succeed before run().
 */
#include "server/http_connection_loop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/stream_socket.h"

namespace yz {

namespace detail {

// Where replies meet the loop: answers given on any thread wait here until
// the loop's thread takes them, woken through a wake pair.
struct ReplyChannel {
  // Guards both `ready` and `wake_end`; post, stop, take_replies and ~Impl all take it.
  std::mutex mutex;
  // nullopt: the reply was dropped unsent.
  std::vector<std::pair<std::uint64_t, std::optional<HttpResponse>>> ready;
  SocketHandle wake_end = kNoSocket;  // the wake pair's writing end; none once the loop has gone

  // Queues the answer and wakes the loop. Once ~Impl has set wake_end to none, the answer is
  // discarded here, which is how a reply sent after the loop has gone does nothing. The connection
  // is named by id, not pointer, so one closed meanwhile is simply not found.
  void post(std::uint64_t connection, std::optional<HttpResponse> response) {
    std::lock_guard lock(mutex);
    if (wake_end == kNoSocket) return;
    ready.emplace_back(connection, std::move(response));
    wake(wake_end);
  }
};

}  // namespace detail

HttpReply::HttpReply(std::shared_ptr<detail::ReplyChannel> channel, std::uint64_t connection)
    : channel_(std::move(channel)), connection_(connection) {}

// Moving the shared_ptr leaves `other` without a channel, so its destructor posts nothing and only
// one of the two can answer.
HttpReply::HttpReply(HttpReply&& other) noexcept
    : channel_(std::move(other.channel_)), connection_(other.connection_) {}

HttpReply& HttpReply::operator=(HttpReply&& other) noexcept {
  if (this != &other) {
    // The reply this object held is given back as dropped first, so its connection still gets
    // on_fault's answer instead of waiting.
    give_back(std::nullopt);
    channel_ = std::move(other.channel_);
    connection_ = other.connection_;
  }
  return *this;
}

// A reply never sent answers as dropped; a default-constructed or moved-from reply has no channel
// and posts nothing.
HttpReply::~HttpReply() { give_back(std::nullopt); }

void HttpReply::send(HttpResponse response) { give_back(std::move(response)); }

void HttpReply::give_back(std::optional<HttpResponse> response) {
  if (!channel_) return;
  // The channel is taken out of the object before posting, so each reply posts at most once: a
  // second send() or the later destructor finds channel_ empty.
  const std::shared_ptr<detail::ReplyChannel> channel = std::move(channel_);
  channel_.reset();
  channel->post(connection_, std::move(response));
}

namespace {

using Clock = std::chrono::steady_clock;

// Size of the stack buffer read_from fills on each receive.
constexpr std::size_t kReadChunk = 16 * 1024;
// Reads of one connection in one turn, so that a fast sender does not
// starve the others.
constexpr int kReadsPerTurn = 16;
// After accept() ran out of descriptors, how long to leave the listener.
constexpr std::chrono::milliseconds kAcceptPause{100};

// Milliseconds until `next`, with one added after truncation so the wait does not end just before
// a deadline and spin: 2.4 ms left gives 2 + 1 = 3. Capped at 1000, and 0 once `next` has passed.
int poll_timeout_ms(Clock::time_point now, Clock::time_point next) {
  if (next <= now) return 0;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
  return static_cast<int>(std::min<long long>(wait, 1000));
}

}  // namespace

class HttpConnectionLoop::Impl {
 public:
  Impl(HttpServerLimits limits, Handlers handlers)
      : limits_(limits), handlers_(std::move(handlers)), channel_(std::make_shared<detail::ReplyChannel>()) {
    SocketHandle read_end = kNoSocket;
    SocketHandle write_end = kNoSocket;
    // If no wake pair can be made, wake_read_ stays none and bind() reports the failure.
    if (make_wake_pair(read_end, write_end)) {
      wake_read_ = read_end;
      channel_->wake_end = write_end;
    }
  }

  // Closing the wake writer under the channel's lock and setting it to none makes every later
  // post() drop its answer; the channel itself lives on as long as replies hold it.
  ~Impl() {
    for (auto& [id, connection] : connections_) close_socket(connection.socket);
    close_socket(listener_);
    {
      std::lock_guard lock(channel_->mutex);
      close_socket(channel_->wake_end);
      channel_->wake_end = kNoSocket;
      channel_->ready.clear();
    }
    close_socket(wake_read_);
  }

  bool bind(const std::string& host, int port, std::string* error, int& bound_port);
  void run();
  // run() reads the flag between turns; the wake makes a blocked wait return at once, and the lock
  // keeps ~Impl from closing wake_end during the write.
  void stop() {
    stop_requested_ = true;
    std::lock_guard lock(channel_->mutex);
    if (channel_->wake_end != kNoSocket) wake(channel_->wake_end);
  }

 private:
  enum class Phase {
    kWaiting,    // for the first byte of a request
    kReading,    // a request, within its deadline
    kHandling,   // the handler has the request; nothing is read
    kSending,    // the answer
    kLingering,  // half-closed: what still comes is dropped until the client closes
  };

  struct Connection {
    std::uint64_t id = 0;
    SocketHandle socket = kNoSocket;
    std::string client;
    HttpRequestReader reader;
    Phase phase = Phase::kWaiting;
    // Set per phase: request_deadline while waiting for or reading a request, keep_alive after a
    // kept-alive answer, send_deadline while sending, linger while lingering; ignored in
    // kHandling.
    Clock::time_point deadline;
    // Set once on_head has seen the current request, so a body arriving over several reads does
    // not show it again.
    bool head_seen = false;
    std::string in;   // read but not yet given to the reader (the next request's)
    std::string out;  // to send, from `sent` on
    std::size_t sent = 0;
    int minor_version = 1;
    bool close_after_send = false;
    std::size_t dropped = 0;  // bytes read off while lingering
    // A closed connection stays in the map, marked, until remove_dead, so pointers taken during a
    // turn stay valid.
    bool dead = false;
  };

  void turn(bool serving);
  void accept_connections();
  void refuse(SocketHandle socket);
  void take_replies();
  void read_from(Connection& connection);
  void take_input(Connection& connection);
  void after_read(Connection& connection);
  // Shows the head to on_head; false when it refused the request.
  bool take_head(Connection& connection);
  void answer(Connection& connection, const HttpResponse& response, bool close);
  void send_some(Connection& connection);
  void check_deadline(Connection& connection, Clock::time_point now);
  void close_connection(Connection& connection);
  void remove_dead();
  bool has_output() const;

  HttpServerLimits limits_;
  Handlers handlers_;
  std::shared_ptr<detail::ReplyChannel> channel_;
  SocketHandle wake_read_ = kNoSocket;
  SocketHandle listener_ = kNoSocket;
  std::atomic<bool> stop_requested_{false};
  std::uint64_t next_id_ = 1;
  // Keyed by the id HttpReply carries back; ids come from a counter that only grows, so a late
  // reply cannot reach a newer connection.
  std::unordered_map<std::uint64_t, Connection> connections_;
  // Open connections per client address; an entry is erased when its count falls to zero.
  std::map<std::string, std::size_t> per_client_;
  Clock::time_point accept_paused_until_;
  Clock::time_point now_;
};

// Fails when the constructor could not make the wake pair; otherwise listen_on fills bound_port.
bool HttpConnectionLoop::Impl::bind(const std::string& host, int port, std::string* error, int& bound_port) {
  if (wake_read_ == kNoSocket) {
    *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  listener_ = listen_on(host, port, error, bound_port);
  return listener_ != kNoSocket;
}

void HttpConnectionLoop::Impl::run() {
  while (!stop_requested_) turn(true);
  // Stopping: no new connections or requests; the answers given are sent.
  close_socket(listener_);
  listener_ = kNoSocket;
  // The shutdown limit is fixed once, so a slowly reading client cannot hold run() past linger.
  const Clock::time_point end = Clock::now() + limits_.linger;
  // Answers posted before stop() become output here; without this has_output() could be false and
  // they would never be sent.
  take_replies();
  while (has_output() && Clock::now() < end) turn(false);
  for (auto& [id, connection] : connections_) close_connection(connection);
  remove_dead();
}

bool HttpConnectionLoop::Impl::has_output() const {
  return std::any_of(connections_.begin(), connections_.end(),
                     [](const auto& entry) { return entry.second.sent < entry.second.out.size(); });
}

// The wake socket is always at index 0 and, when listening, the listener at 1; owners runs
// parallel to fds with nullptr for both, which is how dispatch tells the listener from a
// connection.
void HttpConnectionLoop::Impl::turn(bool serving) {
  std::vector<SocketWait> fds;
  std::vector<Connection*> owners;
  fds.reserve(connections_.size() + 2);
  fds.push_back({wake_read_, kSocketReadable, 0});
  owners.push_back(nullptr);
  now_ = Clock::now();
  const bool listening = serving && listener_ != kNoSocket && now_ >= accept_paused_until_;
  if (listening) {
    fds.push_back({listener_, kSocketReadable, 0});
    owners.push_back(nullptr);
  }
  // Waits at most a second, less when the accept pause ends or a deadline comes earlier; kHandling
  // has no deadline, so a handler may take as long as it needs.
  Clock::time_point next = now_ + std::chrono::seconds(1);
  if (!listening && serving) next = std::min(next, accept_paused_until_);
  for (auto& [id, connection] : connections_) {
    short events = 0;
    const Phase phase = connection.phase;
    // Only phases that expect input are polled for reading; in kHandling and kSending pipelined
    // bytes wait in the kernel or in `in`.
    if (serving && (phase == Phase::kWaiting || phase == Phase::kReading || phase == Phase::kLingering)) {
      events |= kSocketReadable;
    }
    // Unsent output is polled for writing in any phase, including a 100 Continue sent while
    // reading.
    if (connection.sent < connection.out.size()) events |= kSocketWritable;
    if (phase != Phase::kHandling) next = std::min(next, connection.deadline);
    if (events == 0) continue;
    fds.push_back({connection.socket, events, 0});
    owners.push_back(&connection);
  }
  const int ready = wait_for_sockets(fds, poll_timeout_ms(now_, next));
  // Taken again after the wait so deadlines set during dispatch count from when the wait ended.
  now_ = Clock::now();
  // On a failed wait the turn ends without taking replies or checking deadlines; the next turn
  // retries.
  if (ready < 0) return;
  if (ready > 0) {
    // Drained so the wake socket does not stay readable; the replies it announced are taken after
    // dispatch.
    if (fds[0].revents & kSocketReadable) drain_wakes(wake_read_);
    for (std::size_t i = 1; i < fds.size(); ++i) {
      const short revents = fds[i].revents;
      if (revents == 0) continue;
      // These pointers survive accept_connections inserting into connections_, because
      // unordered_map rehashing keeps element addresses and nothing is erased before remove_dead.
      Connection* connection = owners[i];
      if (connection == nullptr) {
        accept_connections();
        continue;
      }
      if (connection->dead) continue;
      if (revents & kSocketWritable) send_some(*connection);
      // Sending may have closed the connection, so it is checked again before reading.
      if (connection->dead) continue;
      if (revents & (kSocketReadable | kSocketHangUp | kSocketError)) {
        // A hang-up or error is handled by reading, where receive_some reports the end or failure;
        // when not serving nothing is read and such a connection is closed directly.
        if (serving) {
          read_from(*connection);
        } else if (revents & (kSocketHangUp | kSocketError)) {
          close_connection(*connection);
        }
      }
    }
  }
  take_replies();
  for (auto& [id, connection] : connections_) {
    if (!connection.dead) check_deadline(connection, now_);
  }
  remove_dead();
}

// Accepts until accept_client reports neither a connection nor a retry, so one readiness report
// takes every queued connection.
void HttpConnectionLoop::Impl::accept_connections() {
  for (;;) {
    SocketHandle socket = kNoSocket;
    std::string client;
    const AcceptOutcome accepted = accept_client(listener_, socket, client);
    if (accepted == AcceptOutcome::kRetry) continue;
    if (accepted != AcceptOutcome::kAccepted) {
      // The listener stays readable while descriptors are exhausted, so it is left out of polling
      // for kAcceptPause rather than waking each turn.
      if (accepted == AcceptOutcome::kOutOfResources) accept_paused_until_ = now_ + kAcceptPause;
      return;
    }
    std::size_t& from_client = per_client_[client];
    if (connections_.size() >= limits_.max_connections || from_client >= limits_.max_connections_per_client) {
      // operator[] inserted a zero count for a new client; when that client is refused the empty
      // entry is erased so refused addresses do not accumulate.
      if (from_client == 0) per_client_.erase(client);
      refuse(socket);
      continue;
    }
    ++from_client;
    const std::uint64_t id = next_id_++;
    Connection& connection = connections_[id];
    connection.id = id;
    connection.socket = socket;
    connection.client = std::move(client);
    connection.reader = HttpRequestReader(limits_.read);
    // A new connection starts in kWaiting with request_deadline counted from its acceptance.
    connection.deadline = now_ + limits_.request_deadline;
  }
}

// The refusal is written once without waiting, then the socket is half-closed and closed; it never
// enters connections_, so it counts against no limit.
void HttpConnectionLoop::Impl::refuse(SocketHandle socket) {
  const std::string bytes = serialize_response(handlers_.on_fault(HttpFault::kTooManyConnections), true, 1);
  yz::send_some(socket, bytes.data(), bytes.size());
  shutdown_sending(socket);
  close_socket(socket);
}

void HttpConnectionLoop::Impl::take_replies() {
  std::vector<std::pair<std::uint64_t, std::optional<HttpResponse>>> ready;
  {
    std::lock_guard lock(channel_->mutex);
    // Swapping under the lock takes every posted reply at once; answering runs after the lock is
    // released, so posting threads never wait on serialization.
    ready.swap(channel_->ready);
  }
  for (auto& [id, response] : ready) {
    auto found = connections_.find(id);
    // A reply whose connection has closed, or that is not waiting for an answer, is dropped.
    if (found == connections_.end() || found->second.dead || found->second.phase != Phase::kHandling) continue;
    Connection& connection = found->second;
    // The client's wish to close and the response's own close flag both close the connection.
    const HttpResponse& given = response ? *response : handlers_.on_fault(std::nullopt);
    answer(connection, given, connection.close_after_send || given.close);
  }
}

void HttpConnectionLoop::Impl::read_from(Connection& connection) {
  char buffer[kReadChunk];
  for (int i = 0; i < kReadsPerTurn; ++i) {
    const Phase phase = connection.phase;
    if (phase != Phase::kWaiting && phase != Phase::kReading && phase != Phase::kLingering) return;
    // Any negative result other than kSocketFailed means nothing more to read for now.
    const long got = receive_some(connection.socket, buffer, sizeof buffer);
    if (got < 0) {
      if (got == kSocketFailed) close_connection(connection);
      return;
    }
    if (got == 0) {
      // The client has sent all it will: a request begun is cut off, and
      // is answered so (never handled).
      if (phase == Phase::kReading && connection.reader.started()) {
        answer(connection, handlers_.on_fault(HttpFault::kIncomplete), true);
      } else {
        close_connection(connection);
      }
      return;
    }
    // While lingering, bytes are only counted; more than max_discard_bytes closes the connection
    // instead of reading forever.
    if (phase == Phase::kLingering) {
      connection.dropped += static_cast<std::size_t>(got);
      if (connection.dropped > limits_.read.max_discard_bytes) close_connection(connection);
      continue;
    }
    // Appending before parsing joins a request split across reads, and what the reader leaves
    // stays for the next request.
    connection.in.append(buffer, static_cast<std::size_t>(got));
    take_input(connection);
    if (connection.dead) return;
  }
}

// Feeds `in` to the reader while waiting or reading; once a request is complete or refused the
// phase changes, and the rest of `in` waits until send_some calls this again.
void HttpConnectionLoop::Impl::take_input(Connection& connection) {
  while (!connection.in.empty() && !connection.dead &&
         (connection.phase == Phase::kWaiting || connection.phase == Phase::kReading)) {
    if (connection.phase == Phase::kWaiting) {
      // A kept-alive connection's next request gets the whole deadline.
      connection.phase = Phase::kReading;
      connection.deadline = now_ + limits_.request_deadline;
    }
    // The reader stops at the end of the current request or at a failure, so the erase leaves
    // exactly the next request's bytes; mid-head or mid-body it takes everything.
    const std::size_t used = connection.reader.consume(connection.in);
    connection.in.erase(0, used);
    after_read(connection);
  }
}

// Acts on the reader's state after each consume: nothing while the head is partial, on_head once
// it is whole, on_request when complete, on_fault's answer on failure.
void HttpConnectionLoop::Impl::after_read(Connection& connection) {
  HttpRequestReader& reader = connection.reader;
  switch (reader.state()) {
    case HttpRequestReader::State::kHead:
      return;
    case HttpRequestReader::State::kBody:
      if (connection.head_seen) return;
      if (!take_head(connection)) return;
      // 100 Continue goes out only after on_head accepted the head; the phase stays kReading, so
      // send_some returns without changing it.
      if (reader.expects_continue()) {
        connection.out += "HTTP/1.1 100 Continue\r\n\r\n";
        send_some(connection);
      }
      return;
    case HttpRequestReader::State::kComplete: {
      // A request without a body goes from head straight to complete, so on_head sees it here.
      if (!connection.head_seen && !take_head(connection)) return;
      ServerRequest request = reader.take();
      // Reset before on_request so the reader is ready for the next request's bytes.
      reader.reset();
      connection.head_seen = false;
      connection.phase = Phase::kHandling;
      connection.minor_version = request.minor_version;
      connection.close_after_send = request.wants_close();
      // The reply reaches this connection only through take_replies, matched by id, even when
      // on_request sends it at once.
      handlers_.on_request(std::move(request), HttpReply(channel_, connection.id));
      return;
    }
    case HttpRequestReader::State::kFailed:
      // Closing with the answer clears `in`, since bytes after an unreadable request cannot be
      // framed.
      answer(connection, handlers_.on_fault(reader.fault()), true);
      return;
  }
}

bool HttpConnectionLoop::Impl::take_head(Connection& connection) {
  connection.head_seen = true;
  if (!handlers_.on_head) return true;
  const ServerRequest& head = connection.reader.request();
  std::optional<HttpResponse> refusal = handlers_.on_head(head);
  if (!refusal) return true;
  // The refusal is serialized for the client's HTTP version, as a completed request's answer would
  // be.
  connection.minor_version = head.minor_version;
  answer(connection, *refusal, true);
  return false;
}

void HttpConnectionLoop::Impl::answer(Connection& connection, const HttpResponse& response, bool close) {
  // Appended rather than replaced, so a 100 Continue not yet fully sent goes first.
  connection.out += serialize_response(response, close, connection.minor_version);
  connection.close_after_send = close;
  // What follows a refused request is not read as a request any more.
  if (close) connection.in.clear();
  connection.phase = Phase::kSending;
  connection.deadline = now_ + limits_.send_deadline;
  send_some(connection);
}

// Writes until all is sent or the socket would block; any other failure closes. After a full send
// a closing connection half-closes and lingers, a kept-alive one waits for its next request.
void HttpConnectionLoop::Impl::send_some(Connection& connection) {
  while (connection.sent < connection.out.size()) {
    const long sent = yz::send_some(connection.socket, connection.out.data() + connection.sent,
                                    connection.out.size() - connection.sent);
    if (sent > 0) {
      connection.sent += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent == kWouldBlock) return;
    close_connection(connection);
    return;
  }
  connection.out.clear();
  connection.sent = 0;
  if (connection.phase != Phase::kSending) return;  // a "100 Continue" went out
  if (connection.close_after_send) {
    shutdown_sending(connection.socket);
    connection.phase = Phase::kLingering;
    connection.deadline = now_ + limits_.linger;
    return;
  }
  connection.phase = Phase::kWaiting;
  connection.deadline = now_ + limits_.keep_alive;
  take_input(connection);  // a request the client sent ahead
}

// kHandling never expires. A request begun but unfinished gets 408; any other expired phase (idle,
// unsent answer, linger over) closes at once.
void HttpConnectionLoop::Impl::check_deadline(Connection& connection, Clock::time_point now) {
  if (connection.phase == Phase::kHandling || now < connection.deadline) return;
  if (connection.phase == Phase::kReading && connection.reader.started()) {
    answer(connection, handlers_.on_fault(HttpFault::kTimeout), true);
    // However slow the client reads, the connection goes after the linger.
    if (!connection.dead) connection.deadline = now + limits_.linger;
    return;
  }
  close_connection(connection);
}

void HttpConnectionLoop::Impl::close_connection(Connection& connection) {
  // The `dead` flag makes this idempotent, so the per-client count drops once per connection.
  if (connection.dead) return;
  connection.dead = true;
  close_socket(connection.socket);
  auto count = per_client_.find(connection.client);
  if (count != per_client_.end() && --count->second == 0) per_client_.erase(count);
}

void HttpConnectionLoop::Impl::remove_dead() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    // erase returns the next iterator, keeping the walk valid while removing.
    it = it->second.dead ? connections_.erase(it) : std::next(it);
  }
}

HttpConnectionLoop::HttpConnectionLoop(HttpServerLimits limits, Handlers handlers)
    : impl_(std::make_unique<Impl>(limits, std::move(handlers))) {}

HttpConnectionLoop::~HttpConnectionLoop() = default;

bool HttpConnectionLoop::bind(const std::string& host, int port, std::string* error) {
  // port_ is filled by reference, so port() reports the system's choice when 0 was asked.
  return impl_->bind(host, port, error, port_);
}

void HttpConnectionLoop::run() { impl_->run(); }

void HttpConnectionLoop::stop() { impl_->stop(); }

}  // namespace yz
