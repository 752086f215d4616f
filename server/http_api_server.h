// HttpApiServer: the local HTTP API of `yanzhou serve`, for content
// collection tools that post an article and take the rewrite back.
//
//   POST /api/rewrite  form (application/x-www-form-urlencoded) or JSON body:
//       content (required), type (text|html|markdown), protect (terms, one a
//       line; in JSON also an array), strength (1..3), route ("zh,en,zh"),
//       format (json|text; also in the query string), token.
//     200 JSON {result, count, count_text, originality, statistics, ...,
//         history_problem}: history_problem is null when the rewrite was
//         kept in the history (or the history is off), else why it was not;
//         with format=text the plain result (text/plain; charset=utf-8), and
//         "X-History-Kept: no" when it was not kept.
//   GET /api/health    200 {"status":"ok", "running", "queued", "queue_limit"};
//       needs no token.
//
// Errors are JSON {"error_code", "error_msg", "advice"} (UTF-8, Chinese):
// error_code is the translation API's code when it refused, -1 for a local
// fault of the rewrite (network, answer), or one of the server's own codes
// (api_error.h, which lists them); the HTTP status says what kind of
// failure it is:
//   400 a field is missing or wrong, the article is empty (API 54000) or
//       cannot be read as its type (-1, nothing sent), or the request is no
//       HTTP/1.x request or was cut off
//   401 the token is missing or wrong
//   404, 405 no such path, or not with that method
//   408 the request was not whole within the read deadline
//   413 the body is over max_body_bytes
//   415 a body that is neither a form nor JSON
//   502 the translation API refused (keys, balance, rate, ...)
//   503 the queue is full (with Retry-After), the server is stopping, or
//       the client holds too many connections
//   504 the translation API could not be reached or did not answer in time
// A request is rewritten only once it has come whole: a body shorter than
// its Content-Length, or a chunked body without its last chunk, is never
// sent on nor billed.
//
// Connections are served by one thread that never waits for a client
// (http_connection_loop.h): each request must come whole within
// `read_deadline`, and connections are capped per client address and in
// all, so slow or many clients cannot keep others out. Every rewrite passes
// one FIFO line apart from the connections (rewrite_queue.h): at most
// `workers` run at once and at most `queue_limit` wait; the runner shares
// the process's rate limiter, so many clients at once are paced, never
// refused for the rate.
//
// Thread-safe: shutdown() may be called from any thread while run() blocks.
#ifndef YANZHOU_SERVER_HTTP_API_SERVER_H_
#define YANZHOU_SERVER_HTTP_API_SERVER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/rewrite_service.h"
#include "server/http_connection_loop.h"
#include "server/rewrite_api_request.h"
#include "server/rewrite_queue.h"

namespace yz {

inline constexpr char kDefaultListenAddress[] = "127.0.0.1:8787";
inline constexpr std::size_t kDefaultQueueLimit = 64;
inline constexpr std::size_t kMaxRequestBodyBytes = 1024 * 1024;
inline constexpr std::chrono::seconds kDefaultReadDeadline{10};
inline constexpr std::size_t kDefaultMaxConnections = 512;
// Above the most rewrites that may run and wait at once, so that one
// collection tool on its own address can fill the line.
inline constexpr std::size_t kDefaultMaxConnectionsPerClient = 128;

// "HOST:PORT" or "[IPv6]:PORT"; the port 0..65535 (0: the system picks).
struct ListenAddress {
  std::string host;
  int port = 0;
};
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost": addresses other machines cannot reach.
bool is_loopback_host(std::string_view host);

// Equal texts, in a time that does not depend on where they differ.
bool same_token(std::string_view given, std::string_view expected);

// The HTTP status that reports a failed rewrite (see the table above).
int http_status_for_failure(const RewriteFailure& failure);

struct HttpApiOptions {
  ListenAddress listen{"127.0.0.1", 8787};
  std::optional<std::string> token;  // required of every rewrite when set
  std::size_t queue_limit = kDefaultQueueLimit;
  std::size_t workers = 4;  // rewrites that run at once
  std::size_t max_body_bytes = kMaxRequestBodyBytes;
  // The time a client has to send a whole request, head and body.
  std::chrono::milliseconds read_deadline = kDefaultReadDeadline;
  std::size_t max_connections = kDefaultMaxConnections;
  std::size_t max_connections_per_client = kDefaultMaxConnectionsPerClient;
  double requests_per_second = 1;  // the account's, for Retry-After
  // On shutdown, how long running rewrites may still finish before they are
  // cancelled.
  std::chrono::milliseconds shutdown_grace{2000};
};

// Runs one rewrite; must honour the token (the service's run()).
using RewriteRunner = std::function<RewriteReport(const RewriteRequest&, const CancelToken&)>;

class HttpApiServer {
 public:
  HttpApiServer(HttpApiOptions options, RewriteRunner runner);
  ~HttpApiServer();
  HttpApiServer(const HttpApiServer&) = delete;
  HttpApiServer& operator=(const HttpApiServer&) = delete;

  // Binds the address; false with a one-line message when it cannot.
  bool bind(std::string* error);
  // The bound port (after bind()).
  int port() const { return loop_.port(); }
  // Serves until shutdown(); returns once every request has been answered.
  void run();
  // Stops taking requests (new rewrites get 503, waiting ones too), lets the
  // running ones finish within the grace, cancels the rest, and ends run().
  void shutdown();

 private:
  void on_request(ServerRequest request, HttpReply reply);
  std::optional<HttpResponse> on_head(const ServerRequest& head) const;
  HttpResponse health() const;
  void handle_rewrite(const ServerRequest& request, HttpReply reply);
  // Puts the call in the line, which then answers `reply`; when it cannot
  // wait, the refusal, and `reply` is left to the caller.
  std::optional<ApiError> enqueue(RewriteCall call, HttpReply& reply);
  HttpResponse run_rewrite(const RewriteCall& call, const CancelToken& cancel) const;
  int retry_after_seconds() const;

  HttpApiOptions options_;
  RewriteRunner runner_;
  RewriteQueue queue_;
  HttpConnectionLoop loop_;
  std::once_flag shutdown_once_;
};

}  // namespace yz

#endif  // YANZHOU_SERVER_HTTP_API_SERVER_H_
