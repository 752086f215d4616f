// AccountTier: what an account of the translation API may send: requests a
// second, characters a request, and the characters a month that are free.
// The named tiers are the service's; custom values override them.
#ifndef YANZHOU_TRANSLATE_ACCOUNT_TIER_H_
#define YANZHOU_TRANSLATE_ACCOUNT_TIER_H_

#include <optional>
#include <string>
#include <string_view>

namespace yz {

struct AccountTier {
  std::string name;  // "standard", "advanced", "premium" or "custom"
  double requests_per_second = 1;
  int max_chars = 1000;  // characters a request, line breaks included
  long long free_chars_per_month = 50000;
};

// standard: 1 a second, 1,000 characters; advanced: 10, 6,000; premium: 100,
// 6,000. The default is standard, the tier every account has.
std::optional<AccountTier> tier_by_name(std::string_view name);
AccountTier default_tier();
// The tier's Chinese name for the window ("标准版", "高级版", "尊享版", "自定义").
std::string tier_display_name(std::string_view name);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_ACCOUNT_TIER_H_
