// BaiduBackend: the Baidu general text translation API as a back-end of the
// rewrite engine, in UTF-8 from end to end.
//
// One signed POST of the form the API documents per batch of lines, with
// the User-Agent and Accept-Language the window's HttpRequest sends
// (kDefaultUserAgent, kDefaultAcceptLanguage), so that the service sees one
// client whichever path a text takes. The answer must carry exactly one
// trans_result entry per line sent, or the batch is retried. The API's
// error codes are sorted into passing faults and ones that do not heal,
// each with its Chinese explanation; failures without an answer of the
// API's own keep the window's wording ("Http.GetStatus() = 0",
// "返回Json解析错误") with the cause as advice.
//
// Unlike TranslateClient::translate (GBK texts, the window's original call),
// nothing here passes through GBK, so every character the service returns
// is kept. Thread-safe; never throws; never logs or shows the secret key.
#ifndef YANZHOU_TRANSLATE_BAIDU_BACKEND_H_
#define YANZHOU_TRANSLATE_BAIDU_BACKEND_H_

#include <string>
#include <string_view>

#include "translate/service_backend.h"

namespace yz {

inline constexpr char kBaiduName[] = "百度翻译";

struct BaiduAccount {
  std::string endpoint;  // full URL of the translate endpoint
  std::string app_id;    // UTF-8, trimmed
  std::string secret_key;
  BackendLimits limits;  // the account's tier
  // Set when the keys cannot be used (an unreadable credentials file): the
  // engine then sends nothing and reports this.
  std::string unusable_reason;
};

// The account_key() of the Baidu account with this AppID.
inline std::string baidu_account_key(std::string_view app_id) { return "baidu:" + std::string(app_id); }

class BaiduBackend : public ServiceBackend {
 public:
  explicit BaiduBackend(BaiduAccount account);

  // The account's own reason, or which keys are still to be entered
  // (keys_not_entered()).
  std::string unusable_reason() const override;

 private:
  ServiceRequest make_request(const std::vector<std::string>& lines, const std::string& from, const std::string& to,
                              const CallOptions& options) const override;
  BackendReply reply_without_answer(const ServiceAnswer& answer) const override;
  BackendReply reply_for_status(const ServiceAnswer& answer) const override;
  std::optional<BackendReply> read_answer(const ServiceAnswer& answer, std::vector<std::string>& lines) const override;

  BaiduAccount account_;
};

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_BAIDU_BACKEND_H_
