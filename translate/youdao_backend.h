// YoudaoBackend: the Youdao text translation API (有道智云文本翻译) as a
// back-end of the rewrite engine.
//
// One POST of the form the API documents (q, from, to, appKey, salt, sign,
// signType=v3, curtime) per batch: the lines are sent as one text joined by
// "\n", and the translation is cut at its line breaks again. When the
// service does not give back one line per line sent, a batch of several
// lines is answered kSplit (smaller batches line up; a single line always
// does). Error codes are mapped to reply kinds with Chinese advice.
//
// Limits: the documentation allows 5,000 characters a query and publishes
// no rate for the standard account; the default is 1 request a second.
//
// Thread-safe: translate() keeps no state in the object. Never throws; never
// logs or shows the secret.
#ifndef YANZHOU_TRANSLATE_YOUDAO_BACKEND_H_
#define YANZHOU_TRANSLATE_YOUDAO_BACKEND_H_

#include <optional>
#include <string>
#include <string_view>

#include "translate/service_backend.h"

namespace yz {

inline constexpr char kYoudaoName[] = "有道翻译";
inline constexpr char kYoudaoDefaultUrl[] = "https://openapi.youdao.com/api";
inline constexpr BackendLimits kYoudaoDefaultLimits{1.0, 5000};

struct YoudaoConfig {
  std::string url = kYoudaoDefaultUrl;
  std::string app_key;     // 应用ID
  std::string app_secret;  // 应用密钥
  double requests_per_second = kYoudaoDefaultLimits.requests_per_second;
  int max_chars = kYoudaoDefaultLimits.max_chars;

  // Empty when requests can be sent; otherwise why not, in Chinese.
  std::string unusable_reason() const;
};

class YoudaoBackend final : public ServiceBackend {
 public:
  explicit YoudaoBackend(YoudaoConfig config);

  std::string unusable_reason() const override { return config_.unusable_reason(); }

 private:
  std::optional<std::string> service_language(std::string_view code) const override;
  ServiceRequest make_request(const std::vector<std::string>& lines, const std::string& from, const std::string& to,
                              const CallOptions& options) const override;
  std::optional<BackendReply> read_answer(const ServiceAnswer& answer, std::vector<std::string>& lines) const override;

  YoudaoConfig config_;
};

// The service's language code for a code of the program's language table
// ("jp" -> "ja", "zh" -> "zh-CHS"); nothing for a language it lacks.
std::optional<std::string> youdao_language(std::string_view program_code);

// The reply for one of the service's error codes (a text of digits).
BackendReply youdao_error_reply(std::string_view error_code);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_YOUDAO_BACKEND_H_
