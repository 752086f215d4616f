/*
 * Adapts the Baidu general translation API to ServiceBackend. make_request builds one signed form
 * POST per batch of lines, and the base class's hooks receive the outcome: reply_without_answer
 * when no HTTP answer came, reply_for_status for an unexpected HTTP status, and read_answer for a
 * body to read. Each failure path builds a BackendReply with failure_reply, whose status tells the
 * engine to retry after wait_ms or give up. read_answer fills the lines only on success. Malformed
 * bodies and the API's healing codes are retried, and every other API code is fatal with its
 * advice.
 */
#include "translate/baidu_backend.h"

#include <utility>

#include "http/http_request.h"
#include "translate/api_error_code.h"
#include "translate/baidu_error_advice.h"
#include "translate/missing_keys.h"
#include "translate/translate_client.h"
#include "translate/translate_result.h"
#include "translate/utf8_json.h"

namespace yz {
namespace {

constexpr int kRateLimitedCode = 54003;
constexpr int kLongQueryTooOftenCode = 54005;
// How long the service wants a client to wait after each passing fault.
constexpr int kWaitAfterRateLimitMs = 1000;
constexpr int kWaitAfterLongQueryMs = 3000;
constexpr int kWaitAfterFaultMs = 500;
constexpr char kBadAnswerAdvice[] = "服务器的回答不完整或格式不对：已重试；若一直如此，请检查翻译接口地址。";

// An answer that is not the API's (not JSON, the wrong shape): treated like
// a network fault, never as a shortened result.
BackendReply bad_answer(std::string message) {
  // The reply is retried after kWaitAfterFaultMs (500 ms) and carries kLocalFailure as its code,
  // since the service supplied none.
  return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure, std::move(message), kBadAnswerAdvice,
                       kWaitAfterFaultMs);
}

// Turns an API error code into a reply. A code that baidu_error_heals rejects is fatal, with its
// advice and no wait. A healing code is retried: 54005 waits 3000 ms and is flagged rate-limited,
// 54003 waits 1000 ms and is flagged, and 52001 or 52002 waits 500 ms without the flag.
BackendReply api_error(std::int64_t code, std::string message) {
  if (!baidu_error_heals(code)) {
    return failure_reply(ReplyStatus::kFatal, code, std::move(message), baidu_error_advice(code));
  }
  // Both are refusals for rate: the engine waits what was asked and widens
  // its margin.
  const bool rate_limited = code == kRateLimitedCode || code == kLongQueryTooOftenCode;
  const int wait_ms = code == kLongQueryTooOftenCode ? kWaitAfterLongQueryMs
                      : code == kRateLimitedCode     ? kWaitAfterRateLimitMs
                                                     : kWaitAfterFaultMs;
  return failure_reply(ReplyStatus::kRetry, code, std::move(message), baidu_error_advice(code), wait_ms, rate_limited);
}

}  // namespace

// The account key is derived from the AppID alone, so the secret key never appears in it. The
// descriptor asks for a retry when the number of lines returned differs from the number sent.
BaiduBackend::BaiduBackend(BaiduAccount account)
    : ServiceBackend(
          {"baidu", kBaiduName, "在设置中填写百度翻译开放平台的 AppID 和密钥", LineMismatch::kRetry, kBadAnswerAdvice},
          account.limits, baidu_account_key(account.app_id)),
      account_(std::move(account)) {}

// The account's own reason wins. Otherwise a blank AppID or key (whitespace only counts as blank)
// yields text such as "尚未填写 AppID". An empty result means the back-end is usable.
std::string BaiduBackend::unusable_reason() const {
  if (!account_.unusable_reason.empty()) return account_.unusable_reason;
  return keys_not_entered(missing_baidu_keys(account_.app_id, account_.secret_key));
}

// The signature is computed over the same joined text that is sent as q, with a fresh salt, so the
// two must match byte for byte. The options are not used.
ServiceRequest BaiduBackend::make_request(const std::vector<std::string>& lines, const std::string& from,
                                          const std::string& to, const CallOptions&) const {
  const std::string query = join_lines(lines);
  const std::string salt = TranslateClient::make_salt();
  const std::string sign = TranslateClient::make_sign(account_.app_id, query, salt, account_.secret_key);
  ServiceRequest request;
  request.url = account_.endpoint;
  request.body =
      form_body({{"q", query}, {"from", from}, {"to", to}, {"appid", account_.app_id}, {"salt", salt}, {"sign", sign}});
  request.header_lines = {kFormContentTypeLine, kAcceptJsonLine, "User-Agent: " + std::string(kDefaultUserAgent),
                          "Accept-Language: " + std::string(kDefaultAcceptLanguage)};
  return request;
}

BackendReply BaiduBackend::reply_without_answer(const ServiceAnswer& answer) const {
  BackendReply reply = ServiceBackend::reply_without_answer(answer);
  // Only a timeout or a missing answer is reworded. The message becomes the status-0 wording and
  // the advice names the transport cause, for example transport code 6 gives the host-resolution
  // advice with libcurl's text appended. Every other outcome keeps the base reply unchanged.
  if (answer.outcome == ServiceAnswer::Outcome::kTimedOut || answer.outcome == ServiceAnswer::Outcome::kNoAnswer) {
    reply.error_msg = http_status_message(0);
    reply.advice = transport_failure_advice(answer.transport_code, answer.transport_text);
    reply.wait_ms = kWaitAfterFaultMs;
  }
  return reply;
}

BackendReply BaiduBackend::reply_for_status(const ServiceAnswer& answer) const {
  BackendReply reply = ServiceBackend::reply_for_status(answer);
  // Keeps the base class's retry-or-fatal decision but reports kLocalFailure as the code instead
  // of the HTTP status. Only a fatal status gets the endpoint advice.
  reply.error_code = BackendReply::kLocalFailure;
  reply.error_msg = http_status_message(answer.status);
  if (reply.status == ReplyStatus::kFatal) {
    reply.advice = "服务器返回了意外的 HTTP 状态：请检查翻译接口地址是否正确。";
  }
  return reply;
}

std::optional<BackendReply> BaiduBackend::read_answer(const ServiceAnswer& answer,
                                                      std::vector<std::string>& lines) const {
  Utf8Json json;
  // The checks run from the outside in (parse, root object, error_code, trans_result). Each
  // failure is a retryable bad answer that names the part that was wrong.
  if (!json.parse(answer.body)) return bad_answer("返回Json解析错误");
  if (!json.is_object("")) return bad_answer("返回Json格式错误: (root)");
  std::int64_t code = 0;
  if (!read_api_error_code(json.document(), code)) return bad_answer("返回Json格式错误: error_code");
  // Both 0 and kSuccessCode count as success. Any other code goes to api_error together with the
  // service's error_msg.
  if (code != 0 && code != TranslateResult::kSuccessCode) return api_error(code, json.text("error_msg"));
  if (!json.is_array("trans_result")) return bad_answer("返回Json格式错误: trans_result");
  std::size_t bad_entry = 0;
  // member_texts collects each entry's dst in order. If any entry lacks a text dst, it returns
  // nothing and reports that entry's index through bad_entry.
  std::optional<std::vector<std::string>> translations = json.member_texts("trans_result", "dst", &bad_entry);
  if (!translations) {
    return bad_answer("返回Json格式错误: trans_result[" + std::to_string(bad_entry) + "].dst");
  }
  // Returning nullopt with the lines filled signals success. The line count is not compared with
  // the batch here.
  lines = std::move(*translations);
  return std::nullopt;
}

}  // namespace yz
