/*
 * Answers the local rewrite API: an HttpConnectionLoop reads requests and hands each whole one to
 * on_request, which serves the health report at once or passes a rewrite to handle_rewrite. There
 * the fields, the token and the call are checked in that order before the call joins the
 * RewriteQueue. A queued task later runs the RewriteRunner on a worker and sends rewrite_answer's
 * response on a reply it shares with the queue's drop callback. on_head can refuse a rewrite from
 * its headers alone, the loop's fault handler turns unreadable requests into the API's own errors,
 * and shutdown() stops the queue before the loop, once.
 */
#include "server/http_api_server.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

#include "core/api_error_advice.h"
#include "core/rewrite_job.h"
#include "rewrite/article_format.h"
#include "text/ascii.h"
#include "text/code_page.h"
#include "translate/utf8_json.h"

namespace yz {
namespace {

constexpr char kJsonType[] = "application/json; charset=utf-8";
// A body over the cap is still read this far and thrown away, so that a
// client that writes it whole gets the 413 instead of a reset.
constexpr std::size_t kDiscardFactor = 16;

// A number as JSON: whole numbers without a fraction, others to 2 places.
std::string json_number(double value) {
  // Rounding happens before to_chars, whose shortest form then drops trailing zeros: 3.456 becomes
  // 3.46, 2.5 stays 2.5, and 5.0 prints as 5.
  const double rounded = std::round(value * 100) / 100;
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded);
  // On any conversion error the field reads 0 instead of an unfinished number.
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

HttpResponse json_answer(std::string body) {
  HttpResponse response;
  response.content_type = kJsonType;
  response.body = std::move(body);
  return response;
}

// The report of a successful rewrite as the JSON answer.
std::string success_body(const RewriteReport& report, ArticleFormat format) {
  const RewriteOutcome& outcome = report.outcome;
  const RewriteStats& stats = outcome.stats;
  // The lost terms as a JSON array, with a comma before every term but the first.
  std::string lost = "[";
  for (const std::string& term : report.protected_lost) {
    if (lost.size() > 1) lost += ',';
    lost += json_quote(term);
  }
  lost += ']';
  std::string body = "{\"result\":" + json_quote(outcome.result);
  // The count is kept in halves, so 7 halves reports 3.5.
  body += ",\"count\":" + json_number(static_cast<double>(report.count.halves) / 2);
  body += ",\"count_text\":" + json_quote(report.count.label());
  // A negative originality is written as null rather than as a number.
  body += ",\"originality\":" + (report.originality < 0 ? std::string("null") : json_number(report.originality));
  body += ",\"type\":" + json_quote(article_format_name(format));
  body += ",\"tier\":" + json_quote(report.tier);
  body += ",\"route\":" + json_quote(report.route);
  body += ",\"protected_kept\":" + std::to_string(report.protected_kept);
  body += ",\"protected_lost\":" + lost;
  body += ",\"text_blocks\":" + std::to_string(report.text_blocks);
  body += ",\"statistics\":{\"requests\":" + std::to_string(stats.requests);
  body += ",\"retries\":" + std::to_string(stats.retries);
  body += ",\"billed_chars\":" + std::to_string(stats.billed_chars);
  body += ",\"elapsed_ms\":" + std::to_string(stats.elapsed.count());
  body += ",\"line\":" + json_quote(statistics_line(stats)) + "}";
  body += engines_json(stats);
  body +=
      ",\"history_problem\":" + (report.history_problem ? json_quote(*report.history_problem) : std::string("null")) +
      "}";
  return body;
}

// The answer to a finished rewrite: the result, or why there is none.
HttpResponse rewrite_answer(const RewriteReport& report, const RewriteCall& call) {
  const RewriteOutcome& outcome = report.outcome;
  // Only a success can be answered as plain text; every failure is answered as JSON, even with
  // format=text.
  if (outcome.ok && call.plain_text) {
    HttpResponse response;
    response.content_type = "text/plain; charset=utf-8";
    response.body = outcome.result;
    if (report.history_problem) response.headers.emplace_back("X-History-Kept", "no");
    return response;
  }
  if (outcome.ok) return json_answer(success_body(report, call.request.format));
  // A cancelled rewrite, or a failure with no details, is reported as cancelled by the stop.
  if (outcome.cancelled || !outcome.failure) {
    return api_error_response(api_error(ApiErrorCode::kCancelledByStop), report.history_problem);
  }
  // The translation service's own code and words, passed on.
  const RewriteFailure& failure = *outcome.failure;
  ApiError error;
  // The status comes from the failure (400, 502 or 504); the code and message come from the
  // service.
  error.http_status = http_status_for_failure(failure);
  error.code = failure.error_code;
  error.message = failure.error_msg;
  // Without advice of its own, the advice is looked up by code and converted from GBK to UTF-8.
  error.advice = failure.advice.empty() ? gbk_to_utf8(api_error_advice(failure.error_code)) : failure.advice;
  return api_error_response(error, report.history_problem);
}

// The API's error for a request the connection could not read.
ApiErrorCode code_for_fault(HttpFault fault) {
  switch (fault) {
    case HttpFault::kMalformed:
      return ApiErrorCode::kRequestMalformed;
    case HttpFault::kIncomplete:
      return ApiErrorCode::kRequestIncomplete;
    case HttpFault::kTimeout:
      return ApiErrorCode::kRequestTimeout;
    case HttpFault::kBodyTooLarge:
      return ApiErrorCode::kBodyTooLarge;
    case HttpFault::kHeadTooLarge:
      return ApiErrorCode::kHeadTooLarge;
    case HttpFault::kTransferCoding:
      return ApiErrorCode::kTransferCoding;
    case HttpFault::kVersion:
      return ApiErrorCode::kHttpVersion;
    case HttpFault::kTooManyConnections:
      return ApiErrorCode::kTooManyConnections;
  }
  // Reached only for a value outside the enumerators listed.
  return ApiErrorCode::kRequestMalformed;
}

std::string bytes_text(std::size_t bytes) { return "超过 " + std::to_string(bytes) + " 字节"; }

}  // namespace

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  ListenAddress address;
  std::string_view port;
  // Bracketed form: "[::1]:8080" gives host ::1 and port 8080, while "[]:80" (close at 1) and a
  // bracket without "]:" are refused.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else {
    // The last colon splits host from port, so "localhost:80" works, ":80" has no host, and a bare
    // IPv6 address fails the next check.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    if (address.host.find(':') != std::string::npos) return std::nullopt;  // IPv6 needs brackets
    port = text.substr(colon + 1);
  }
  int value = -1;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole port text must parse as one number in 0..65535: "80x" stops early and "70000" is out
  // of range.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
    return std::nullopt;
  }
  address.port = value;
  return address;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (host.substr(0, 4) != "127.") return false;
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    int value = -1;
    auto [end, error] = std::from_chars(host.data() + start, host.data() + dot, value);
    if (dot == start || error != std::errc() || end != host.data() + dot || value > 255) return false;
    ++parts;
    if (dot == host.size()) break;
    start = dot + 1;
  }
  return parts == 4;
}

bool same_token(std::string_view given, std::string_view expected) {
  // Every byte of the longer text is looked at whatever the contents.
  const std::size_t length = std::max(given.size(), expected.size());
  // A length mismatch already counts as a difference, and the shorter text is padded with zeros
  // inside the loop.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    difference |= static_cast<unsigned char>(a ^ b);
  }
  // An empty expected token never matches, not even an empty given one.
  return difference == 0 && !expected.empty();
}

int http_status_for_failure(const RewriteFailure& failure) {
  // An article that cannot be read as its type is the request's fault.
  if (failure.article_refused) return 400;
  switch (failure.error_code) {
    case -1:     // no answer, or one that could not be read
    case 52001:  // the service timed out
      return 504;
    case 54000:  // nothing to send: the article is empty
      return 400;
    default:  // the service refused: keys, sign, balance, rate, IP, ...
      return 502;
  }
}

HttpApiServer::HttpApiServer(HttpApiOptions options, RewriteRunner runner)
    : options_(std::move(options)),
      runner_(std::move(runner)),
      queue_(options_.workers, options_.queue_limit),
      loop_(
          [this] {
            // With the default 1 MiB max_body_bytes, a client may send up to 16 MiB that is read
            // and thrown away.
            HttpServerLimits limits;
            limits.request_deadline = options_.read_deadline;
            limits.max_connections = options_.max_connections;
            limits.max_connections_per_client = options_.max_connections_per_client;
            limits.read.max_body_bytes = options_.max_body_bytes;
            limits.read.max_discard_bytes = kDiscardFactor * options_.max_body_bytes;
            return limits;
          }(),
          HttpConnectionLoop::Handlers{
              [this](ServerRequest request, HttpReply reply) { on_request(std::move(request), std::move(reply)); },
              [this](const ServerRequest& head) { return on_head(head); },
              [this](std::optional<HttpFault> fault) {
                // Without a fault, the answer is the internal error, 500.
                if (!fault) return api_error_response(api_error(ApiErrorCode::kInternal));
                // Only timeouts and oversized bodies carry a detail: a 10000 ms deadline reads as
                // 10 seconds, and an oversized body shows the byte cap.
                const std::string detail = *fault == HttpFault::kTimeout
                                               ? std::to_string(options_.read_deadline.count() / 1000) + " 秒"
                                           : *fault == HttpFault::kBodyTooLarge ? bytes_text(options_.max_body_bytes)
                                                                                : std::string();
                return api_error_response(api_error(code_for_fault(*fault), detail));
              }}) {}

HttpApiServer::~HttpApiServer() { shutdown(); }

bool HttpApiServer::bind(std::string* error) { return loop_.bind(options_.listen.host, options_.listen.port, error); }

void HttpApiServer::run() { loop_.run(); }

void HttpApiServer::shutdown() {
  // call_once makes a later call do nothing, such as the destructor's after an explicit shutdown.
  std::call_once(shutdown_once_, [this] {
    // The waiting rewrites are answered 503 at once, the running ones get
    // the grace; then the loop sends the last answers and ends run().
    queue_.stop(options_.shutdown_grace);
    loop_.stop();
  });
}

void HttpApiServer::on_request(ServerRequest request, HttpReply reply) {
  // Known paths with the wrong method get 405 with an Allow header; unknown paths get 404 naming
  // the path.
  const bool health_path = request.path == "/api/health";
  const bool rewrite_path = request.path == "/api/rewrite";
  if (health_path && request.method == "GET") return reply.send(health());
  if (rewrite_path && request.method == "POST") return handle_rewrite(request, std::move(reply));
  if (!health_path && !rewrite_path) {
    return reply.send(api_error_response(api_error(ApiErrorCode::kNotFound, request.path)));
  }
  ApiError error = api_error(ApiErrorCode::kMethodNotAllowed, request.method);
  error.headers.emplace_back("Allow", health_path ? "GET" : "POST");
  reply.send(api_error_response(error));
}

std::optional<HttpResponse> HttpApiServer::on_head(const ServerRequest& head) const {
  // Only rewrite requests are checked early; returning nullopt lets the body be read as usual.
  if (head.path != "/api/rewrite") return std::nullopt;
  // Refused before the body is read (and before a client that waits for
  // "100 Continue" sends it).
  const std::string* type = head.header("Content-Type");
  // Lower-cased, so any casing of multipart/form-data is caught.
  if (type && lower_ascii(*type).find("multipart/") != std::string::npos) {
    return api_error_response(api_error(ApiErrorCode::kMediaType));
  }
  std::uint64_t declared = 0;
  if (const std::string* length = head.header("Content-Length")) {
    // A missing or unparsable Content-Length leaves declared at 0, so the check below lets it
    // through.
    std::from_chars(length->data(), length->data() + length->size(), declared);
  }
  // Only a client that sent Expect is refused here; without it, the oversized body reaches
  // handle_rewrite, which answers 413 from body_over_limit.
  if (declared > options_.max_body_bytes && head.header("Expect")) {
    return api_error_response(api_error(ApiErrorCode::kBodyTooLarge, bytes_text(options_.max_body_bytes)));
  }
  return std::nullopt;
}

HttpResponse HttpApiServer::health() const {
  const RewriteQueue::Load load = queue_.load();
  return json_answer("{\"status\":\"ok\",\"running\":" + std::to_string(load.running) + ",\"queued\":" +
                     std::to_string(load.waiting) + ",\"queue_limit\":" + std::to_string(options_.queue_limit) + "}");
}

void HttpApiServer::handle_rewrite(const ServerRequest& request, HttpReply reply) {
  // A 413 answer asks for the connection to close; other refusals leave it open.
  auto refuse = [&reply](const ApiError& error) {
    HttpResponse response = api_error_response(error);
    response.close = error.http_status == 413;
    reply.send(std::move(response));
  };
  if (request.body_over_limit) {
    return refuse(api_error(ApiErrorCode::kBodyTooLarge, bytes_text(options_.max_body_bytes)));
  }
  // Fields are read before the token is checked, since the token may come as a field; a request
  // with a bad token is refused before its rewrite options are checked.
  std::variant<ApiFields, ApiError> fields = read_api_fields(request);
  if (const ApiError* error = std::get_if<ApiError>(&fields)) return refuse(*error);
  if (auto error = check_token(request, std::get<ApiFields>(fields), options_.token)) return refuse(*error);
  std::variant<RewriteCall, ApiError> call = rewrite_call_of(std::get<ApiFields>(fields), request.query);
  if (const ApiError* error = std::get_if<ApiError>(&call)) return refuse(*error);
  // On success, enqueue has taken the reply and nothing is sent here; the task or the drop answers
  // later.
  if (auto error = enqueue(std::move(std::get<RewriteCall>(call)), reply)) return refuse(*error);
}

std::optional<ApiError> HttpApiServer::enqueue(RewriteCall call, HttpReply& reply) {
  // The task and its drop share the one reply; whichever runs answers it.
  auto shared_reply = std::make_shared<HttpReply>(std::move(reply));
  auto shared_call = std::make_shared<const RewriteCall>(std::move(call));
  const RewriteQueue::Admission admission =
      queue_.submit([this, shared_reply,
                     shared_call](const CancelToken& cancel) { shared_reply->send(run_rewrite(*shared_call, cancel)); },
                    [shared_reply] { shared_reply->send(api_error_response(api_error(ApiErrorCode::kStopping))); });
  if (admission == RewriteQueue::Admission::kTaken) return std::nullopt;
  // Not taken: the reply is still ours to answer with.
  reply = std::move(*shared_reply);
  if (admission == RewriteQueue::Admission::kStopping) return api_error(ApiErrorCode::kStopping);
  ApiError full = api_error(ApiErrorCode::kQueueFull);
  full.headers.emplace_back("Retry-After", std::to_string(retry_after_seconds()));
  return full;
}

HttpResponse HttpApiServer::run_rewrite(const RewriteCall& call, const CancelToken& cancel) const {
  // Any exception from the runner or from building the answer becomes a 500 rather than leaving
  // the reply unanswered.
  try {
    return rewrite_answer(runner_(call.request, cancel), call);
  } catch (...) {
    return api_error_response(api_error(ApiErrorCode::kInternal));
  }
}

int HttpApiServer::retry_after_seconds() const {
  // Each short article takes about two requests; the line drains at the
  // account's rate.
  const RewriteQueue::Load load = queue_.load();
  // A zero or negative rate counts as 1 per second, which avoids dividing by zero.
  const double rate = options_.requests_per_second > 0 ? options_.requests_per_second : 1;
  // 10 waiting and 4 running at 1 request per second give 28 seconds; the result is kept between 1
  // and 600.
  const double seconds = static_cast<double>(load.waiting + load.running) * 2 / rate;
  return static_cast<int>(std::clamp(std::ceil(seconds), 1.0, 600.0));
}

}  // namespace yz
