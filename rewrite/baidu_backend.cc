#include "rewrite/baidu_backend.h"

#include <utility>

#include "rewrite/baidu_error_advice.h"
#include "translate/translate_exchange.h"

namespace yz {
namespace {

constexpr int kRateLimitedCode = 54003;
constexpr int kLongQueryTooOftenCode = 54005;
// How long the service wants a client to wait after each passing fault.
constexpr int kWaitAfterRateLimitMs = 1000;
constexpr int kWaitAfterLongQueryMs = 3000;
constexpr int kWaitAfterFaultMs = 500;

}  // namespace

BaiduBackend::BaiduBackend(BaiduAccount account) : account_(std::move(account)) {}

std::string BaiduBackend::unusable_reason() const {
  if (!account_.unusable_reason.empty()) return account_.unusable_reason;
  if (account_.app_id.empty() && account_.secret_key.empty()) return "尚未填写 AppID 和密钥";
  if (account_.app_id.empty()) return "尚未填写 AppID";
  if (account_.secret_key.empty()) return "尚未填写密钥";
  return {};
}

BackendReply BaiduBackend::translate(const std::vector<std::string>& lines, std::string_view from,
                                     std::string_view to, const CallOptions& options) const {
  ExchangeRequest request;
  request.endpoint = account_.endpoint;
  request.app_id = account_.app_id;
  request.secret_key = account_.secret_key;
  request.from = std::string(from);
  request.to = std::string(to);
  request.lines = lines;
  request.timeout = options.timeout;
  request.cancel = options.cancel;
  ExchangeResult result = translate_lines(request);

  BackendReply reply;
  reply.error_code = result.error_code;
  reply.error_msg = std::move(result.error_msg);
  using Outcome = ExchangeResult::Outcome;
  switch (result.outcome) {
    case Outcome::kOk:
      reply.status = ReplyStatus::kOk;
      reply.lines = std::move(result.lines);
      reply.error_code = 0;
      break;
    case Outcome::kApiError:
      reply.advice = baidu_error_advice(result.error_code);
      if (baidu_error_heals(result.error_code)) {
        reply.status = ReplyStatus::kRetry;
        // Both are refusals for rate: the engine waits what was asked and
        // widens its margin.
        reply.rate_limited =
            result.error_code == kRateLimitedCode || result.error_code == kLongQueryTooOftenCode;
        reply.wait_ms = result.error_code == kLongQueryTooOftenCode ? kWaitAfterLongQueryMs
                        : result.error_code == kRateLimitedCode     ? kWaitAfterRateLimitMs
                                                                    : kWaitAfterFaultMs;
      } else {
        reply.status = ReplyStatus::kFatal;
      }
      break;
    case Outcome::kNoAnswer:
      reply.status = ReplyStatus::kRetry;
      reply.wait_ms = kWaitAfterFaultMs;
      reply.advice = transport_failure_advice(result.transport_code, result.transport_text);
      break;
    case Outcome::kHttpStatus:
      // 5xx and 429 pass; any other status (a wrong URL, a proxy refusing)
      // will be the same next time.
      if (result.http_status >= 500 || result.http_status == 429) {
        reply.status = ReplyStatus::kRetry;
        reply.rate_limited = result.http_status == 429;
        reply.wait_ms = result.http_status == 429 ? kWaitAfterRateLimitMs : kWaitAfterFaultMs;
      } else {
        reply.status = ReplyStatus::kFatal;
        reply.advice = "服务器返回了意外的 HTTP 状态：请检查翻译接口地址是否正确。";
      }
      break;
    case Outcome::kBadAnswer:
      // Not the API's answer, or one with lines missing or added: treated
      // like a network fault, never as a shortened result.
      reply.status = ReplyStatus::kRetry;
      reply.wait_ms = kWaitAfterFaultMs;
      reply.advice = "服务器的回答不完整或格式不对：已重试；若一直如此，请检查翻译接口地址。";
      break;
    case Outcome::kTooLarge:
      reply.status = ReplyStatus::kFatal;
      reply.advice = "服务器的回答大得不合常理：请检查翻译接口地址。";
      break;
    case Outcome::kCancelled:
      reply.status = ReplyStatus::kCancelled;
      break;
  }
  return reply;
}

}  // namespace yz
