// The one POST exchange of the back-ends: a UTF-8 body to a service's URL
// over http/Transfer, its outcome sorted once, and the replies every
// back-end gives for an exchange that brought no usable answer.
//
// The exchange follows no redirect (a redirect must not carry keys and text
// to another host), stops at the call's deadline, gives up at once when the
// cancel flag is set, and refuses an answer larger than kMaxAnswerBytes
// while receiving. Each thread keeps its own connection, reused by its next
// call. Nothing here logs; headers may hold secrets and are only sent.
// Never throws.
#ifndef YANZHOU_TRANSLATE_SERVICE_EXCHANGE_H_
#define YANZHOU_TRANSLATE_SERVICE_EXCHANGE_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "translate/translation_backend.h"

namespace yz {

inline constexpr std::size_t kMaxAnswerBytes = std::size_t{16} << 20;

// Header lines of a form POST answered in JSON.
inline constexpr char kFormContentTypeLine[] = "Content-Type: application/x-www-form-urlencoded";
inline constexpr char kAcceptJsonLine[] = "Accept: application/json";

struct ServiceRequest {
  std::string url;
  std::string body;
  std::vector<std::string> header_lines;  // "Name: value"
};

struct ServiceAnswer {
  enum class Outcome {
    kAnswered,  // a whole response arrived (any status)
    kCancelled,
    kTimedOut,  // the call's deadline passed
    kNoAnswer,  // no connection, or the answer broke off
    kTooLarge,  // the body passed kMaxAnswerBytes
    kBadUrl,    // the URL or a header line was refused before anything was sent
  };
  Outcome outcome = Outcome::kNoAnswer;
  int status = 0;
  std::string raw_headers;
  std::string body;
  // Why no usable answer came: libcurl's result code (28 for a timeout, 0
  // when libcurl gave none) and its text, e.g. "Operation timed out after
  // 600 milliseconds with no answer".
  int transport_code = 0;
  std::string transport_text;

  // The value of the last response's first header of that name (any case),
  // blanks trimmed; "" when absent.
  std::string header(std::string_view name) const;
};

ServiceAnswer post_to_service(const ServiceRequest& request, const CallOptions& options);

// The body of a form POST: "name=value&..." in order, each value
// percent-encoded as UTF-8 (names are plain ASCII).
std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

// The reply for an exchange that brought no response (anything but
// kAnswered): kCancelled, kRetry for a timeout or a lost connection, kFatal
// for a refused URL or header line, or an oversized answer. `service` is the
// display name.
BackendReply reply_without_answer(const ServiceAnswer& answer, std::string_view service);

// The reply for an HTTP status that is no answer of the API's own:
// 429 kRetry (rate limited, Retry-After honoured), 5xx and 408 kRetry,
// anything else kFatal.
BackendReply reply_for_http_status(const ServiceAnswer& answer, std::string_view service);

BackendReply ok_reply(std::vector<std::string> lines);
BackendReply failure_reply(ReplyStatus status, std::int64_t code, std::string message, std::string advice,
                           int wait_ms = 0, bool rate_limited = false);

// One row of a service's table of error codes: what the code means and
// what to do. `Code` is how the service writes its codes (a number, a text).
template <typename Code>
struct ServiceErrorRow {
  Code code;
  ReplyStatus status;
  const char* meaning;
  const char* advice;
  int wait_ms;
  bool rate_limited;
};

// The reply for a row of such a table, with the reply's code and message.
template <typename Code>
BackendReply failure_reply(const ServiceErrorRow<Code>& row, std::int64_t code, std::string message) {
  return failure_reply(row.status, code, std::move(message), row.advice, row.wait_ms, row.rate_limited);
}

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_SERVICE_EXCHANGE_H_
