/*
 * Speaks to the Tencent Cloud machine translation TextTranslate action as a ServiceBackend.
 * make_request() builds a JSON body from the joined lines and signs it with the TC3 scheme, using
 * the configured keys, the URL's host and one timestamp. It then sends the same body and values as
 * headers. read_answer() looks for Response.Error first and maps its code through kCodes;
 * otherwise it splits Response.TargetText into non-blank lines for translate() to count.
 * url_authority() also serves the configuration check.
 */
#include "translate/tencent_backend.h"

#include <ctime>
#include <utility>

#include "translate/tencent_signing.h"
#include "translate/utf8_json.h"

namespace yz {

namespace {

// This text is both signed and sent as the Content-Type header, so the two always agree.
constexpr char kContentType[] = "application/json; charset=utf-8";

using CodeRow = ServiceErrorRow<std::string_view>;

// From the common error codes of the API 3.0 documentation and the
// TextTranslate page's own codes. A row ending in "." matches every code
// under that prefix.
constexpr CodeRow kCodes[] = {
    {"AuthFailure.SignatureFailure", ReplyStatus::kFatal, "签名错误", "检查 SecretKey 是否正确，有无多余空格", 0,
     false},
    {"AuthFailure.SecretIdNotFound", ReplyStatus::kFatal, "密钥不存在",
     "检查 SecretId 是否正确，以及密钥是否已在控制台被删除或禁用", 0, false},
    {"AuthFailure.InvalidSecretId", ReplyStatus::kFatal, "密钥非法（不是云 API 密钥类型）",
     "在访问管理控制台的 API 密钥页面获取 SecretId", 0, false},
    {"AuthFailure.SignatureExpire", ReplyStatus::kFatal, "签名过期", "校准本机时间：与标准时间相差不得超过五分钟", 0,
     false},
    {"AuthFailure.UnauthorizedOperation", ReplyStatus::kFatal, "请求未授权",
     "在访问管理控制台为该密钥所属账号授予机器翻译权限", 0, false},
    {"AuthFailure.", ReplyStatus::kFatal, "身份验证失败", "检查 SecretId 和 SecretKey", 0, false},
    {"FailedOperation.NoFreeAmount", ReplyStatus::kFatal, "本月免费额度已用完", "在机器翻译控制台升级为付费使用", 0,
     false},
    {"FailedOperation.ServiceIsolate", ReplyStatus::kFatal, "账号因为欠费停止服务", "在腾讯云账户充值", 0, false},
    {"FailedOperation.UserNotRegistered", ReplyStatus::kFatal, "服务未开通", "在腾讯云机器翻译控制台开通服务", 0,
     false},
    {"RequestLimitExceeded", ReplyStatus::kRetry, "请求的次数超过了频率限制", "降低调用频率", 1000, true},
    {"LimitExceeded.LimitedAccessFrequency", ReplyStatus::kRetry, "超出请求频率", "降低调用频率", 1000, true},
    {"LimitExceeded", ReplyStatus::kFatal, "超过配额限制", "在机器翻译控制台查看用量与配额", 0, false},
    {"InternalError", ReplyStatus::kRetry, "内部错误", "服务暂时不可用，稍后重试", 2000, false},
    {"InternalError.", ReplyStatus::kRetry, "内部错误", "服务暂时不可用，稍后重试", 2000, false},
    {"UnsupportedOperation.TextTooLong", ReplyStatus::kSplit, "单次请求文本超过长度限制", "", 0, false},
    {"UnsupportedOperation.", ReplyStatus::kFatal, "不支持的语言或操作", "换一种腾讯翻译支持的中间语言", 0, false},
    {"InvalidParameterValue.", ReplyStatus::kFatal, "参数取值错误", "检查地域等设置是否正确", 0, false},
    {"InvalidParameter", ReplyStatus::kFatal, "参数错误", "检查地域等设置是否正确", 0, false},
};

}  // namespace

std::string TencentConfig::unusable_reason() const {
  // Checked in this order, so the first missing setting is the one reported.
  if (secret_id.empty() || secret_key.empty()) return "未填写腾讯云的 SecretId 或 SecretKey";
  if (region.empty()) return "未填写腾讯云的地域";
  if (url_authority(url).empty()) return "腾讯翻译的服务地址无效";
  return {};
}

// The account is named by its SecretId, never by the SecretKey. Line counts that disagree are
// split or folded.
TencentBackend::TencentBackend(TencentConfig config)
    : ServiceBackend({"tencent", kTencentName, "在设置中填写腾讯云 API 密钥（SecretId、SecretKey）和地域",
                      LineMismatch::kSplitOrFold, ""},
                     limits_or_defaults(config.requests_per_second, config.max_chars, kTencentDefaultLimits),
                     "tencent:" + config.secret_id),
      config_(std::move(config)) {}

std::optional<std::string> tencent_language(std::string_view code) {
  // E.g. "cht" gives "zh-TW" and "jp" gives "ja". "auto" passes for the source only, since
  // translate() refuses it as a target. A code absent from the table is unsupported.
  static constexpr std::pair<std::string_view, std::string_view> kMap[] = {
      {"auto", "auto"}, {"zh", "zh"},  {"cht", "zh-TW"}, {"en", "en"}, {"jp", "ja"},
      {"kor", "ko"},    {"fra", "fr"}, {"spa", "es"},    {"it", "it"}, {"de", "de"},
      {"ru", "ru"},     {"pt", "pt"},  {"vie", "vi"},    {"th", "th"}, {"ara", "ar"},
  };
  return code_in_table(kMap, code);
}

std::string url_authority(std::string_view url) {
  std::size_t start;
  if (url.starts_with("https://")) {
    start = 8;
  } else if (url.starts_with("http://")) {
    start = 7;
  } else {
    return {};
  }
  const std::size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? end : end - start);
  if (authority.find('@') != std::string_view::npos) return {};  // no user info
  return std::string(authority);
}

BackendReply tencent_error_reply(std::string_view code, std::string_view message) {
  for (const CodeRow& row : kCodes) {
    // A row whose code ends in '.' is a prefix; any other row is an exact code. Rows are tried in
    // order and the first match wins, so the specific AuthFailure rows must stay ahead of
    // "AuthFailure.". E.g. "AuthFailure.TokenFailure" meets only the prefix row and gives
    // "身份验证失败（AuthFailure.TokenFailure）".
    const bool prefix = row.code.back() == '.';
    if (prefix ? !code.starts_with(row.code) : code != row.code) continue;
    return failure_reply(row, BackendReply::kLocalFailure, std::string(row.meaning) + "（" + std::string(code) + "）");
  }
  // A code absent from kCodes is fatal and carries the service's own message when there is one.
  std::string text = "腾讯翻译错误 " + std::string(code);
  if (!message.empty()) text += "：" + std::string(message);
  return failure_reply(ReplyStatus::kFatal, BackendReply::kLocalFailure, std::move(text),
                       "查阅腾讯云机器翻译文档中的错误码说明");
}

std::optional<std::string> TencentBackend::service_language(std::string_view code) const {
  return tencent_language(code);
}

ServiceRequest TencentBackend::make_request(const std::vector<std::string>& lines, const std::string& from,
                                            const std::string& to, const CallOptions&) const {
  // All four values are JSON-quoted. The lines travel as one text joined by "\n" and are split
  // again in read_answer().
  const std::string body = "{\"SourceText\":" + json_quote(join_lines(lines)) + ",\"Source\":" + json_quote(from) +
                           ",\"Target\":" + json_quote(to) + ",\"ProjectId\":0}";
  const std::string host = url_authority(config_.url);
  // One timestamp feeds both the signature and X-TC-Timestamp; reading the clock twice could let
  // them differ by a second.
  const auto timestamp = static_cast<std::int64_t>(std::time(nullptr));
  Tc3Request signing;
  signing.secret_id = config_.secret_id;
  signing.secret_key = config_.secret_key;
  signing.service = "tmt";
  signing.host = host;
  signing.content_type = kContentType;
  signing.payload = body;
  signing.timestamp = timestamp;

  ServiceRequest request;
  // The request goes to the URL as configured, while the signature and Host use only its
  // authority.
  request.url = config_.url;
  request.body = body;
  request.header_lines = {
      "Authorization: " + tencent_tc3_authorization(signing),
      std::string("Content-Type: ") + kContentType,
      "Host: " + host,
      "X-TC-Action: TextTranslate",
      "X-TC-Version: 2018-03-21",
      "X-TC-Timestamp: " + std::to_string(timestamp),
      "X-TC-Region: " + config_.region,
      kAcceptJsonLine,
  };
  return request;
}

std::optional<BackendReply> TencentBackend::read_answer(const ServiceAnswer& answer,
                                                        std::vector<std::string>& lines) const {
  Utf8Json json;
  // A body that is not JSON, or that lacks the Response object, is unreadable, which is a kRetry.
  if (!json.parse(answer.body) || !json.is_object("Response")) return unreadable_answer();
  // An Error object takes precedence over any text, so an error answer is never read as a
  // translation.
  if (json.exists("Response.Error")) {
    return tencent_error_reply(json.text("Response.Error.Code"), json.text("Response.Error.Message"));
  }
  if (!json.is_string("Response.TargetText")) return answer_without_text();
  // Blank lines are dropped before translate() compares counts, so blank lines in the answer do
  // not count against the batch.
  lines = split_lines(json.text("Response.TargetText"), /*drop_blank=*/true);
  return std::nullopt;
}

}  // namespace yz
