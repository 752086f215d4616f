/*
 * Adapts an OpenAI-compatible chat completions service as a back-end that rewrites Chinese into
 * Chinese. unusable_reason checks the configuration first. make_request sends all lines as one
 * user message under a fixed system prompt, with a temperature chosen from the strength.
 * reply_for_status sorts HTTP errors by status and by the error object's code. read_answer checks
 * a readable answer for an error object, a truncating or filtering finish reason, and the content
 * text, which it splits into lines with blank ones dropped.
 */
#include "translate/openai_backend.h"

#include <cstdio>
#include <utility>

#include "translate/utf8_json.h"

namespace yz {

// read_answer only splits the content into lines, so getting one output line per input line
// depends on the model following this prompt.
const char kRewriteSystemPrompt[] =
    "你是中文文章改写助手。请把用户发来的中文文本改写成意思相同、表达不同的中文："
    "保留原意和全部信息，不增删内容。输入的每一行对应输出的一行："
    "输出的行数必须与输入完全相同，顺序不变，不合并、不拆分、不添加空行。"
    "文本中的占位符和特殊标记（例如由括号、符号与数字组成的记号）必须一字不改地原样保留。"
    "只输出改写后的文本，不要任何解释、标题、编号或引号。";

namespace {

std::string chat_url(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/chat/completions";
}

bool is_public_openai(std::string_view base_url) {
  // This is a substring test, so any URL containing "://api.openai.com" matches, even with a port
  // or a path.
  return base_url.find("://api.openai.com") != std::string_view::npos;
}

// The error object of an OpenAI-style answer: its code (or type) and message.
std::pair<std::string, std::string> error_of(const std::string& body) {
  Utf8Json json;
  if (!json.parse(body) || !json.is_object("error")) return {};
  // The code may be a string or another literal. An empty code falls back to the type. A body that
  // does not parse, or has no error object, gives two empty strings.
  std::string code = json.text_or_literal("error.code");
  if (code.empty()) code = json.text("error.type");
  return {code, json.text("error.message")};
}

}  // namespace

std::string OpenAiConfig::unusable_reason() const {
  if (base_url.empty()) return "未填写大模型服务的 Base URL";
  if (!base_url.starts_with("http://") && !base_url.starts_with("https://")) {
    return "大模型服务的 Base URL 须以 http:// 或 https:// 开头";
  }
  if (model.empty()) return "未填写大模型的模型名称";
  if (api_key.empty() && is_public_openai(base_url)) return "使用 api.openai.com 需要填写 API Key";
  return {};
}

// Strength 1 or less gives 0.3, strength 2 gives 0.7, and anything higher gives 1.0. make_request
// prints the value with one decimal.
double temperature_for_strength(int strength) {
  if (strength <= 1) return 0.3;
  if (strength == 2) return 0.7;
  return 1.0;
}

// Limits are computed from requests per minute divided by 60 and from max_chars, with
// kOpenAiDefaultLimits passed alongside.
OpenAiBackend::OpenAiBackend(OpenAiConfig config)
    : ServiceBackend({"openai", kOpenAiName, "在设置中填写大模型服务的 Base URL、模型名称（及 API Key）",
                      LineMismatch::kRetry, ""},
                     limits_or_defaults(config.requests_per_minute / 60.0, config.max_chars, kOpenAiDefaultLimits),
                     // The key names the account; a fingerprint would still be
                     // derived from a secret, so the base URL and the model
                     // stand for it instead.
                     "openai:" + config.base_url + "#" + config.model),
      config_(std::move(config)) {}

std::string OpenAiBackend::display_name() const {
  return config_.model.empty() ? std::string(kOpenAiName) : std::string(kOpenAiName) + "（" + config_.model + "）";
}

std::optional<std::string> OpenAiBackend::service_language(std::string_view code) const {
  // Any code other than zh yields nullopt, and unsupported_language's reply for that case is
  // fatal.
  if (code != "zh") return std::nullopt;
  return std::string(code);
}

BackendReply OpenAiBackend::unsupported_language(std::string_view) const {
  return failure_reply(ReplyStatus::kFatal, BackendReply::kLocalFailure,
                       "大模型改写只做中文直接改写，不做语言之间的翻译", "");
}

ServiceRequest OpenAiBackend::make_request(const std::vector<std::string>& lines, const std::string&,
                                           const std::string&, const CallOptions& options) const {
  char temperature[16];
  // The buffer easily holds "0.3", "0.7" or "1.0".
  std::snprintf(temperature, sizeof temperature, "%.1f", temperature_for_strength(options.strength));
  ServiceRequest request;
  request.url = chat_url(config_.base_url);
  // Every string value goes through json_quote. Streaming is turned off, so a single JSON answer
  // comes back for read_answer.
  request.body = "{\"model\":" + json_quote(config_.model) +
                 ",\"messages\":[{\"role\":\"system\",\"content\":" + json_quote(kRewriteSystemPrompt) +
                 "},{\"role\":\"user\",\"content\":" + json_quote(join_lines(lines)) +
                 "}],\"temperature\":" + temperature + ",\"stream\":false}";
  request.header_lines = {"Content-Type: application/json", kAcceptJsonLine};
  if (!config_.api_key.empty()) {
    request.header_lines.push_back("Authorization: Bearer " + config_.api_key);
  }
  return request;
}

BackendReply OpenAiBackend::reply_for_status(const ServiceAnswer& answer) const {
  const auto [code, message] = error_of(answer.body);
  std::string text = std::string(kOpenAiName) + "返回 HTTP " + std::to_string(answer.status);
  if (!message.empty()) text += "：" + message;
  const auto fatal = [&](const char* advice) {
    return failure_reply(ReplyStatus::kFatal, answer.status, text, advice);
  };
  switch (answer.status) {
    case 401:
      return fatal("API Key 无效或未填写：在设置中填写正确的 API Key");
    case 403:
      return fatal("无权使用该模型或服务（账号权限或所在地区受限）");
    case 404:
      return fatal("服务地址或模型名称不正确：检查 Base URL 和模型名称");
    case 400:
    case 413:
      // A 413 always splits the batch. A 400 splits only when the error code is
      // context_length_exceeded and is fatal otherwise.
      if (code == "context_length_exceeded" || answer.status == 413) {
        return failure_reply(ReplyStatus::kSplit, answer.status, text, "");
      }
      return fatal("请求被拒绝：检查模型名称和服务是否兼容 OpenAI 接口");
    case 429:
      // A 429 for exhausted quota is fatal. Other 429s and unlisted statuses keep the base class's
      // decision but carry this message.
      if (code == "insufficient_quota") return fatal("账户额度已用完：前往服务商控制台充值");
      break;
    default:
      break;
  }
  BackendReply reply = ServiceBackend::reply_for_status(answer);
  reply.error_msg = text;
  return reply;
}

std::optional<BackendReply> OpenAiBackend::read_answer(const ServiceAnswer& answer,
                                                       std::vector<std::string>& lines) const {
  Utf8Json json;
  if (!json.parse(answer.body) || !json.is_object("")) {
    return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure, "大模型返回的内容无法解析",
                         "检查 Base URL 是否为 OpenAI 兼容接口", 1000);
  }
  // An error object inside an otherwise readable answer is retried after 2000 ms. The message is
  // preferred over the code.
  if (json.is_object("error")) {
    const auto [code, message] = error_of(answer.body);
    return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure,
                         std::string(kOpenAiName) + "出错：" + (message.empty() ? code : message), "稍后重试", 2000);
  }
  // A "length" finish asks for a split because the output was cut short. A "content_filter" finish
  // is fatal instead of retried.
  const std::string finish = json.text("choices[0].finish_reason");
  if (finish == "length") {
    return failure_reply(ReplyStatus::kSplit, BackendReply::kLocalFailure, "模型输出达到长度上限被截断", "");
  }
  if (finish == "content_filter") {
    return failure_reply(ReplyStatus::kFatal, BackendReply::kLocalFailure, "内容被模型的安全策略拦截",
                         "修改文章中可能触发拦截的内容，或换用其他引擎");
  }
  if (!json.is_string("choices[0].message.content")) {
    return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure, "大模型的应答缺少改写内容", "稍后重试",
                         1000);
  }
  // Blank lines are dropped before the engine compares counts, so a model's spacing between lines
  // does not cause a mismatch.
  lines = split_lines(json.text("choices[0].message.content"), /*drop_blank=*/true);
  return std::nullopt;
}

}  // namespace yz
