// The account tiers as the settings dialog offers them, in order, with what
// each allows; both views list these. UTF-8.
#ifndef YANZHOU_WINDOW_ACCOUNT_TIER_CHOICES_H_
#define YANZHOU_WINDOW_ACCOUNT_TIER_CHOICES_H_

namespace yz {

struct TierChoice {
  const char* name;  // UserSettings::tier
  const char* text;
};

inline constexpr TierChoice kTierChoices[] = {
    {"standard", "标准版（每秒 1 次，每次 1,000 字符）"},
    {"advanced", "高级版（每秒 10 次，每次 6,000 字符）"},
    {"premium", "尊享版（每秒 100 次，每次 6,000 字符）"},
    {"custom", "自定义"},
};

}  // namespace yz

#endif  // YANZHOU_WINDOW_ACCOUNT_TIER_CHOICES_H_
