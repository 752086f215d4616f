/*
 * Carries out one POST for a back-end and turns what came back into a ServiceAnswer. When no
 * usable answer came, it also builds the reply every back-end gives. post_to_service() sets up the
 * thread's Transfer, runs it under the call's cancel flag, deadline and size limit, and has
 * take_outcome() sort the result. header() and status_of() read the raw header block kept in the
 * answer. reply_without_answer() and reply_for_http_status() turn outcomes and statuses into
 * BackendReply values built by failure_reply().
 */
#include "translate/service_exchange.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "http/transfer.h"
#include "text/ascii.h"
#include "text/url_codec.h"

namespace yz {

namespace {

using Outcome = ServiceAnswer::Outcome;

// libcurl's result code for a timeout (CURLE_OPERATION_TIMEDOUT).
constexpr int kTimedOutCode = 28;

// The status is the three digits after the first blank of the status line, e.g. "HTTP/1.1 200 OK"
// gives 200 and "HTTP/2 404" gives 404. Anything else (no blank, no digits, a fourth digit) gives
// 0, which translate() then handles as a status other than 200.
int status_of(std::string_view raw_headers) {
  // "HTTP/1.1 200 OK"
  const std::size_t space = raw_headers.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  const char* first = raw_headers.data() + space + 1;
  auto [end, error] = std::from_chars(first, raw_headers.data() + raw_headers.size(), status);
  return error == std::errc() && end == first + 3 ? status : 0;
}

// Sorts what the transfer brought into the answer's outcome.
void take_outcome(TransferOutcome& outcome, const CallOptions& options, ServiceAnswer& answer) {
  // The order matters: a cancel is reported as such even when the transfer also stopped for
  // another reason, and an oversized body is reported before any transport failure it caused.
  if (outcome.cancelled) {
    answer.outcome = Outcome::kCancelled;
  } else if (outcome.body_too_large) {
    answer.outcome = Outcome::kTooLarge;
  } else if (outcome.stage == TransferOutcome::Stage::kBadUrl) {
    answer.outcome = Outcome::kBadUrl;
    answer.transport_code = outcome.transport_code;
    answer.transport_text = std::move(outcome.transport_text);
  } else if (outcome.stage != TransferOutcome::Stage::kComplete) {
    answer.transport_code = outcome.transport_code;
    answer.transport_text = std::move(outcome.transport_text);
    // Either our own deadline or libcurl's timeout code counts as a timeout; any other failed
    // stage is a lost connection.
    const bool timed_out = outcome.deadline_passed || outcome.transport_code == kTimedOutCode;
    answer.outcome = timed_out ? Outcome::kTimedOut : Outcome::kNoAnswer;
    if (timed_out && (outcome.deadline_passed || answer.transport_text == "Timeout was reached")) {
      // The call's deadline ended it (ours, or libcurl's timer without its
      // detailed text): say how long was waited, as libcurl does.
      answer.transport_code = kTimedOutCode;
      answer.transport_text =
          "Operation timed out after " + std::to_string(options.timeout.count()) + " milliseconds with no answer";
    }
  } else {
    // Any complete response lands here, whatever its status; the status is judged later, from the
    // headers.
    answer.outcome = Outcome::kAnswered;
    answer.raw_headers = std::move(outcome.raw_headers);
    answer.body = std::move(outcome.body);
    answer.status = status_of(answer.raw_headers);
  }
}

}  // namespace

std::string ServiceAnswer::header(std::string_view name) const {
  std::string_view rest = raw_headers;
  // Skip the status line.
  std::size_t end = rest.find('\n');
  // Each pass moves on to the next line. A line matches only when the colon directly follows the
  // name, so "Retry-After: 5" matches "retry-after" but "Retry-After : 5" does not. The first
  // match is returned.
  while (end != std::string_view::npos) {
    rest.remove_prefix(end + 1);
    end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        equal_ignoring_ascii_case(line.substr(0, name.size()), name)) {
      return std::string(trim_ascii_blanks(line.substr(name.size() + 1)));
    }
  }
  return {};
}

ServiceAnswer post_to_service(const ServiceRequest& request, const CallOptions& options) {
  ServiceAnswer answer;
  try {
    // One connection per thread, kept for the thread's next request.
    static thread_local Transfer transfer;
    // A Transfer that could not be opened leaves the call with no answer, which translate() then
    // reports as a failed connection.
    if (!transfer.opened()) {
      answer.outcome = Outcome::kNoAnswer;
      answer.transport_text = "libcurl unavailable";
      return answer;
    }
    // libcurl takes whole milliseconds as a long; a zero or negative timeout is raised to 1 ms.
    const auto timeout_ms = static_cast<long>(std::max<long long>(1, options.timeout.count()));
    // The setters run in order and stop at the first refusal. Any refusal means nothing was sent,
    // and it is reported as kBadUrl with no transport text.
    const bool ok = transfer.set_url(request.url) && transfer.set_timeouts(timeout_ms) &&
                    transfer.set_redirects(/*follow=*/false, /*secure=*/true) &&
                    transfer.set_request("POST", request.body, request.header_lines);
    if (!ok) {
      answer.outcome = Outcome::kBadUrl;
      return answer;
    }
    TransferControl control;
    control.cancel = options.cancel;
    // This is our own deadline, checked by the transfer alongside libcurl's timer; take_outcome()
    // reports either one as a timeout.
    control.deadline = std::chrono::steady_clock::now() + options.timeout;
    control.max_body_bytes = kMaxAnswerBytes;
    TransferOutcome outcome = transfer.perform(control);
    take_outcome(outcome, options, answer);
  } catch (const std::exception&) {
    // Whatever was filled in is dropped. The default outcome, kNoAnswer, makes this a retryable
    // connection failure that carries the text.
    answer = ServiceAnswer{};
    answer.transport_text = "out of memory";
  }
  return answer;
}

// Pairs keep the order given, and names are copied as they are.
std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    body += url_encode(value, /*keep_unreserved=*/true);
  }
  return body;
}

BackendReply ok_reply(std::vector<std::string> lines) {
  BackendReply reply;
  reply.status = ReplyStatus::kOk;
  reply.lines = std::move(lines);
  return reply;
}

BackendReply failure_reply(ReplyStatus status, std::int64_t code, std::string message, std::string advice, int wait_ms,
                           bool rate_limited) {
  BackendReply reply;
  reply.status = status;
  reply.error_code = code;
  reply.error_msg = std::move(message);
  reply.advice = std::move(advice);
  reply.wait_ms = wait_ms;
  reply.rate_limited = rate_limited;
  return reply;
}

BackendReply reply_without_answer(const ServiceAnswer& answer, std::string_view service) {
  const std::string name(service);
  switch (answer.outcome) {
    case Outcome::kCancelled:
      return failure_reply(ReplyStatus::kCancelled, BackendReply::kLocalFailure, "已取消", "");
    case Outcome::kTimedOut:
      return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure, name + "在限定时间内没有应答",
                           "检查网络连接；若经常超时，可在设置中加大超时时间", 2000);
    case Outcome::kTooLarge:
      // kMaxAnswerBytes >> 20 turns the byte limit into whole MB: 16 for a limit of 16 << 20.
      return failure_reply(ReplyStatus::kFatal, BackendReply::kLocalFailure,
                           name + "返回内容过大（超过 " + std::to_string(kMaxAnswerBytes >> 20) + " MB）",
                           "检查服务地址是否填写正确");
    case Outcome::kBadUrl:
      return failure_reply(ReplyStatus::kFatal, BackendReply::kLocalFailure,
                           name + "的请求无法发出：服务地址或设置无效",
                           "在设置中填写以 http:// 或 https:// 开头的完整地址，各项中不要有换行");
    case Outcome::kNoAnswer:
    // kAnswered is not expected here; like kNoAnswer, it falls through to the connection message.
    case Outcome::kAnswered:
      break;
  }
  std::string message = "无法连接" + name;
  // libcurl's text, when there is any, is added in full-width brackets, e.g. "（out of memory）".
  if (!answer.transport_text.empty()) message += "（" + answer.transport_text + "）";
  return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure, std::move(message), "检查网络连接和服务地址",
                       2000);
}

BackendReply reply_for_http_status(const ServiceAnswer& answer, std::string_view service) {
  const std::string name(service);
  const std::string message = name + "返回 HTTP " + std::to_string(answer.status);
  // Only the delay-seconds form of Retry-After is read. "30" gives 30000 ms, and anything over 600
  // is capped at 600000 ms. "0", a date or a missing header leaves the 1000 ms default.
  if (answer.status == 429) {
    int wait_ms = 1000;
    const std::string retry_after = answer.header("Retry-After");
    int seconds = 0;
    auto [end, error] = std::from_chars(retry_after.data(), retry_after.data() + retry_after.size(), seconds);
    if (error == std::errc() && end == retry_after.data() + retry_after.size() && seconds > 0) {
      wait_ms = std::min(seconds, 600) * 1000;
    }
    return failure_reply(ReplyStatus::kRetry, answer.status, message, "请求过于频繁，请降低调用频率", wait_ms,
                         /*rate_limited=*/true);
  }
  // 408 is a request timeout, so, like a server error, it may succeed when sent again.
  if (answer.status >= 500 || answer.status == 408) {
    return failure_reply(ReplyStatus::kRetry, answer.status, message, "服务暂时不可用，稍后重试", 2000);
  }
  // Every other status is fatal, redirects included, since they are not followed. Here the HTTP
  // status becomes the reply's error code, instead of kLocalFailure.
  return failure_reply(ReplyStatus::kFatal, answer.status, message, "检查服务地址和密钥是否正确");
}

}  // namespace yz
