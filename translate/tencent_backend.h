// TencentBackend: Tencent Cloud machine translation, TextTranslate (API 3.0,
// version 2018-03-21), as a back-end of the rewrite engine.
//
// One POST of a JSON body ({"SourceText", "Source", "Target", "ProjectId"})
// per batch, signed with TC3-HMAC-SHA256 over the content-type and host
// headers; the lines travel as one text joined by "\n" and the translation
// is cut at its line breaks again (a batch of several lines that does not
// line up is answered kSplit). Error codes (Response.Error.Code) are mapped
// to reply kinds with Chinese advice.
//
// Limits: 5 requests a second (the API's documented rate). The documents
// disagree on the length of one request (the API page: under 6,000
// characters; the request-limit page and the TextTooLong message: 2,000);
// the default keeps to 2,000.
//
// Thread-safe; never throws; never logs or shows the secret key.
#ifndef YANZHOU_TRANSLATE_TENCENT_BACKEND_H_
#define YANZHOU_TRANSLATE_TENCENT_BACKEND_H_

#include <optional>
#include <string>
#include <string_view>

#include "translate/service_backend.h"

namespace yz {

inline constexpr char kTencentName[] = "腾讯翻译";
inline constexpr char kTencentDefaultUrl[] = "https://tmt.tencentcloudapi.com/";
inline constexpr char kTencentDefaultRegion[] = "ap-guangzhou";
inline constexpr BackendLimits kTencentDefaultLimits{5.0, 2000};

struct TencentConfig {
  std::string url = kTencentDefaultUrl;
  std::string secret_id;
  std::string secret_key;
  std::string region = kTencentDefaultRegion;
  double requests_per_second = kTencentDefaultLimits.requests_per_second;
  int max_chars = kTencentDefaultLimits.max_chars;

  std::string unusable_reason() const;
};

class TencentBackend final : public ServiceBackend {
 public:
  explicit TencentBackend(TencentConfig config);

  std::string unusable_reason() const override { return config_.unusable_reason(); }

 private:
  std::optional<std::string> service_language(std::string_view code) const override;
  ServiceRequest make_request(const std::vector<std::string>& lines, const std::string& from, const std::string& to,
                              const CallOptions& options) const override;
  std::optional<BackendReply> read_answer(const ServiceAnswer& answer, std::vector<std::string>& lines) const override;

  TencentConfig config_;
};

std::optional<std::string> tencent_language(std::string_view program_code);

// The reply for one of the API's error codes ("AuthFailure.SignatureFailure").
BackendReply tencent_error_reply(std::string_view code, std::string_view message);

// "host[:port]" of an http:// or https:// URL; "" when it has none.
std::string url_authority(std::string_view url);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TENCENT_BACKEND_H_
