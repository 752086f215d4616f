/*
 * Maps tier names to fixed limits and to Chinese labels by exact, case-sensitive comparison; an
 * unknown name gives no tier, or the custom label.
 */
#include "translate/account_tier.h"

namespace yz {

std::optional<AccountTier> tier_by_name(std::string_view name) {
  if (name == "standard") return AccountTier{"standard", 1, 1000, 50000};
  if (name == "advanced") return AccountTier{"advanced", 10, 6000, 1000000};
  if (name == "premium") return AccountTier{"premium", 100, 6000, 2000000};
  return std::nullopt;
}

// The dereference cannot fail, because "standard" is one of the names tier_by_name matches.
AccountTier default_tier() { return *tier_by_name("standard"); }

std::string tier_display_name(std::string_view name) {
  if (name == "standard") return "标准版";
  if (name == "advanced") return "高级版";
  if (name == "premium") return "尊享版";
  return "自定义";
}

}  // namespace yz
