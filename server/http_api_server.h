// HttpApiServer: the local HTTP API of `yanzhou serve`, for content
// collection tools that post an article and take the rewrite back.
//
//   POST /api/rewrite  form (application/x-www-form-urlencoded) or JSON body:
//       content (required), type (text|html|markdown), protect (terms, one a
//       line; in JSON also an array), strength (1..3), route ("zh,en,zh"),
//       format (json|text; also in the query string), token.
//     200 JSON {result, count, count_text, originality, statistics, ...},
//         or with format=text the plain result (text/plain; charset=utf-8).
//   GET /api/health    200 {"status":"ok", ...}; needs no token.
//
// Errors are JSON {"error_code", "error_msg", "advice"} (UTF-8): error_code is
// the translation API's code when it refused, -1 for a local fault of the
// rewrite (network, answer), 0 when this server refused the request; the
// HTTP status says what kind of failure it is:
//   400 a field is missing or wrong, or the article is empty (API 54000)
//   401 the token is missing or wrong
//   413 the body is over max_body_bytes
//   415 a body that is neither a form nor JSON
//   502 the translation API refused (keys, balance, rate, ...)
//   503 the queue is full (with Retry-After), or the server is stopping
//   504 the translation API could not be reached or did not answer in time
//
// Every rewrite passes one FIFO line: at most `workers` run at once and at
// most `queue_limit` wait; the runner shares the process's rate limiter, so
// many clients at once are paced, never refused for the rate.
//
// Thread-safe: shutdown() may be called from any thread while run() blocks.
#ifndef YANZHOU_SERVER_HTTP_API_SERVER_H_
#define YANZHOU_SERVER_HTTP_API_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/rewrite_service.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace yz {

inline constexpr char kDefaultListenAddress[] = "127.0.0.1:8787";
inline constexpr std::size_t kDefaultQueueLimit = 64;
inline constexpr std::size_t kMaxRequestBodyBytes = 1024 * 1024;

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
  std::size_t workers = 4;           // rewrites that run at once
  std::size_t max_body_bytes = kMaxRequestBodyBytes;
  double requests_per_second = 1;    // the account's, for Retry-After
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
  int port() const { return port_; }
  // Serves until shutdown(); returns once every request has been answered.
  void run();
  // Stops taking requests (new rewrites get 503, waiting ones too), lets the
  // running ones finish within the grace, cancels the rest, and ends run().
  void shutdown();

 private:
  void handle_rewrite(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& read_body);
  // Waits for a turn to run, first come first served; false when the line
  // is full, or the server stops before the turn comes. On true, `place`
  // is in running_ and must be given back with leave().
  bool wait_turn(std::list<CancelToken>::iterator& place, bool& line_full);
  void leave(std::list<CancelToken>::iterator place);
  int retry_after_seconds() const;  // with the mutex held

  HttpApiOptions options_;
  RewriteRunner runner_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::list<CancelToken> waiting_;  // in arrival order
  std::list<CancelToken> running_;  // at most options_.workers
  bool stopping_ = false;
  bool run_entered_ = false;           // guarded by mutex_
  std::atomic<bool> run_returned_{false};
};

}  // namespace yz

#endif  // YANZHOU_SERVER_HTTP_API_SERVER_H_
