/*
 * Adds the Youdao text translation API to the engine through the hooks of ServiceBackend.
 * service_language maps the program's language codes, and make_request builds the v3-signed form
 * POST with a fresh salt and the current time. read_answer turns the JSON into lines, or into a
 * reply through youdao_error_reply, which looks the service's code up in kCodes. The object holds
 * only its configuration, so concurrent calls share nothing but the per-thread salt engine.
 */
#include "translate/youdao_backend.h"

#include <charconv>
#include <ctime>
#include <random>
#include <utility>

#include "translate/utf8_json.h"
#include "translate/youdao_signing.h"

namespace yz {

namespace {

// A fresh salt for each request: 32 random hexadecimal digits.
std::string random_salt() {
  // Each thread seeds its own engine once from four random_device draws, so threads never share
  // generator state.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string salt;
  for (int i = 0; i < 2; ++i) {
    std::uint64_t bits = engine();
    // Each 64-bit draw gives 16 hex digits, lowest nibble first, so two draws give 32 digits.
    for (int k = 0; k < 16; ++k, bits >>= 4) salt.push_back(kHexDigits[bits & 0xF]);
  }
  return salt;
}

using CodeRow = ServiceErrorRow<int>;

// From the error code table of the text translation API's documentation.
constexpr CodeRow kCodes[] = {
    {101, ReplyStatus::kFatal, "缺少必填的参数", "检查有道翻译的设置是否填写完整", 0, false},
    {102, ReplyStatus::kFatal, "不支持的语言类型", "换一种有道翻译支持的中间语言", 0, false},
    {103, ReplyStatus::kSplit, "翻译文本过长", "", 0, false},
    {108, ReplyStatus::kFatal, "应用ID无效", "检查应用ID是否正确（注意不是应用密钥），并确认应用已在有道智云控制台创建",
     0, false},
    {110, ReplyStatus::kFatal, "无相关服务的有效实例", "在有道智云控制台为该应用绑定文本翻译服务实例", 0, false},
    {111, ReplyStatus::kFatal, "开发者账号无效", "登录有道智云控制台检查账号状态", 0, false},
    {112, ReplyStatus::kFatal, "请求服务无效", "检查服务地址是否为文本翻译接口", 0, false},
    {113, ReplyStatus::kFatal, "q不能为空", "文章内容为空", 0, false},
    {202, ReplyStatus::kFatal, "签名检验失败", "检查应用ID和应用密钥是否正确，有无多余空格", 0, false},
    {203, ReplyStatus::kFatal, "访问IP地址不在可访问IP列表", "在有道智云控制台的IP白名单中加入本机IP，或清空白名单", 0,
     false},
    {205, ReplyStatus::kFatal, "请求的接口与应用的平台类型不一致", "在有道智云控制台创建接入方式为API的应用", 0, false},
    {206, ReplyStatus::kFatal, "因为时间戳无效导致签名校验失败", "校准本机的日期和时间", 0, false},
    {207, ReplyStatus::kRetry, "重放请求", "稍后重试", 200, false},
    {301, ReplyStatus::kRetry, "辞典查询失败", "服务暂时不可用，稍后重试", 2000, false},
    {302, ReplyStatus::kRetry, "翻译查询失败", "服务暂时不可用，稍后重试", 2000, false},
    {303, ReplyStatus::kRetry, "服务端的其它异常", "服务暂时不可用，稍后重试", 2000, false},
    {304, ReplyStatus::kRetry, "会话闲置太久超时", "稍后重试", 1000, false},
    {401, ReplyStatus::kFatal, "账户已经欠费", "前往有道智云控制台充值", 0, false},
    {411, ReplyStatus::kRetry, "访问频率受限,请稍后访问", "降低调用频率", 1000, true},
    {412, ReplyStatus::kRetry, "长请求过于频繁，请稍后访问", "降低长文本的发送频率", 3000, true},
};

}  // namespace

std::string YoudaoConfig::unusable_reason() const {
  // The keys are checked before the URL, so when both are missing the keys are reported.
  if (app_key.empty() || app_secret.empty()) return "未填写有道翻译的应用ID或应用密钥";
  if (url.empty()) return "未填写有道翻译的服务地址";
  return {};
}

YoudaoBackend::YoudaoBackend(YoudaoConfig config)
    : ServiceBackend(
          {"youdao", kYoudaoName, "在设置中填写有道智云应用的应用ID和应用密钥", LineMismatch::kSplitOrFold, ""},
          limits_or_defaults(config.requests_per_second, config.max_chars, kYoudaoDefaultLimits),
          "youdao:" + config.app_key),
      config_(std::move(config)) {}

std::optional<std::string> youdao_language(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kMap[] = {
      {"auto", "auto"}, {"zh", "zh-CHS"}, {"cht", "zh-CHT"}, {"en", "en"},  {"yue", "yue"}, {"jp", "ja"},
      {"kor", "ko"},    {"fra", "fr"},    {"spa", "es"},     {"th", "th"},  {"ara", "ar"},  {"ru", "ru"},
      {"pt", "pt"},     {"de", "de"},     {"it", "it"},      {"el", "el"},  {"nl", "nl"},   {"pl", "pl"},
      {"bul", "bg"},    {"est", "et"},    {"dan", "da"},     {"fin", "fi"}, {"cs", "cs"},   {"rom", "ro"},
      {"slo", "sl"},    {"swe", "sv"},    {"hu", "hu"},      {"vie", "vi"},
  };
  return code_in_table(kMap, code);
}

BackendReply youdao_error_reply(std::string_view error_code) {
  int code = 0;
  // The whole text must parse as an int. "411" is numeric and finds its row; "(none)", "" and "4x"
  // are not.
  auto [end, error] = std::from_chars(error_code.data(), error_code.data() + error_code.size(), code);
  const bool numeric = error == std::errc() && end == error_code.data() + error_code.size();
  if (numeric) {
    for (const CodeRow& row : kCodes) {
      if (row.code != code) continue;
      return failure_reply(row, code, row.meaning);
    }
  }
  // An unlisted numeric code such as 999 keeps 999 as the error code; non-numeric text gets
  // kLocalFailure. Both are fatal.
  return failure_reply(ReplyStatus::kFatal, numeric ? code : BackendReply::kLocalFailure,
                       "有道翻译错误码 " + std::string(error_code), "查阅有道智云文本翻译文档中的错误代码说明");
}

std::optional<std::string> YoudaoBackend::service_language(std::string_view code) const {
  return youdao_language(code);
}

ServiceRequest YoudaoBackend::make_request(const std::vector<std::string>& lines, const std::string& from,
                                           const std::string& to, const CallOptions&) const {
  const std::string query = join_lines(lines);
  const std::string salt = random_salt();
  // The current time in seconds is both signed and sent, so the service can check it against the
  // signature.
  const std::string curtime = std::to_string(static_cast<long long>(std::time(nullptr)));
  // The query, salt and curtime signed here are the same strings put into the form, so the service
  // can recompute the signature.
  const std::string sign = youdao_sign_v3(config_.app_key, query, salt, curtime, config_.app_secret);
  ServiceRequest request;
  request.url = config_.url;
  request.body = form_body({{"q", query},
                            {"from", from},
                            {"to", to},
                            {"appKey", config_.app_key},
                            {"salt", salt},
                            {"sign", sign},
                            {"signType", "v3"},
                            {"curtime", curtime}});
  request.header_lines = {kFormContentTypeLine, kAcceptJsonLine};
  return request;
}

std::optional<BackendReply> YoudaoBackend::read_answer(const ServiceAnswer& answer,
                                                       std::vector<std::string>& lines) const {
  Utf8Json json;
  if (!json.parse(answer.body) || !json.is_object("")) return unreadable_answer();
  const std::string code = json.text_or_literal("errorCode");
  // errorCode is read with text_or_literal, so a string "0" and a number 0 both mean success. A
  // missing code is passed on as "(none)".
  if (code != "0") return youdao_error_reply(code.empty() ? "(none)" : code);
  if (!json.is_string("translation[0]")) return answer_without_text();
  // The whole batch comes back as one string in translation[0]; it is cut at line breaks, with
  // blank lines dropped. Returning no reply leaves the lines in `lines` for the caller.
  lines = split_lines(json.text("translation[0]"), /*drop_blank=*/true);
  return std::nullopt;
}

}  // namespace yz
