// BaiduBackend: the Baidu general text translation API as a back-end of the
// rewrite engine: one signed POST per batch of lines (translate_lines), its
// error codes sorted into passing faults and ones that do not heal, each
// with its Chinese explanation.
#ifndef YANZHOU_REWRITE_BAIDU_BACKEND_H_
#define YANZHOU_REWRITE_BAIDU_BACKEND_H_

#include <string>
#include <string_view>

#include "rewrite/translation_backend.h"

namespace yz {

struct BaiduAccount {
  std::string endpoint;    // full URL of the translate endpoint
  std::string app_id;      // UTF-8, trimmed
  std::string secret_key;
  BackendLimits limits;    // the account's tier
  // Set when the keys cannot be used (none entered, an unreadable
  // credentials file): the engine then sends nothing and reports this.
  std::string unusable_reason;
};

// The account_key() of the Baidu account with this AppID.
inline std::string baidu_account_key(std::string_view app_id) { return "baidu:" + std::string(app_id); }

class BaiduBackend : public TranslationBackend {
 public:
  explicit BaiduBackend(BaiduAccount account);

  std::string_view id() const override { return "baidu"; }
  std::string display_name() const override { return "百度翻译"; }
  BackendLimits limits() const override { return account_.limits; }
  std::string account_key() const override { return baidu_account_key(account_.app_id); }
  std::string unusable_reason() const override;
  BackendReply translate(const std::vector<std::string>& lines, std::string_view from,
                         std::string_view to, const CallOptions& options) const override;

 private:
  BaiduAccount account_;
};

}  // namespace yz

#endif  // YANZHOU_REWRITE_BAIDU_BACKEND_H_
