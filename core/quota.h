// The quota meter: the free allowance of each engine (Baidu's by account
// tier), the characters billed this month to one engine account (summed
// from the history), the status-line text, and an estimate of what a
// rewrite will bill before it is started.
//
// The service bills the source characters of every request it answers, both
// legs of a round trip; a refused request is not billed, so its retry is not
// counted twice. Texts are UTF-8. Nothing here throws or keeps state.
#ifndef YANZHOU_CORE_QUOTA_H_
#define YANZHOU_CORE_QUOTA_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history_store.h"
#include "rewrite/route.h"
#include "translate/translation_backend.h"

namespace yz {

enum class Tier { kStandard, kAdvanced, kPremium };

// "standard", "advanced", "premium".
std::string_view tier_name(Tier tier);
std::optional<Tier> parse_tier(std::string_view name);

// Free characters per calendar month: 50,000 / 1,000,000 / 2,000,000.
std::int64_t free_allowance(Tier tier);

// 12345 as "12,345"; negative numbers keep their sign.
std::string group_thousands(std::int64_t value);

// "本月已用 12,345 / 50,000 字符".
std::string quota_status_text(std::int64_t billed_chars, std::int64_t free_chars);

// Unicode characters of a UTF-8 text, as the service counts them.
std::int64_t count_characters(std::string_view utf8);

// The characters a rewrite of an article of `article_chars` characters along
// `route` (language codes, source first, back to the source last) is likely
// to bill: each leg bills its source text, the article for the first leg and
// an intermediate translation for each later one. An intermediate in a
// Chinese, Japanese or Korean variant is about as long as the article; one in
// an alphabetic language about 3.3 times as long, which makes a zh→en→zh
// round trip about 4.3 characters per article character. A route of fewer
// than two languages bills nothing.
std::int64_t estimate_billed_chars(std::int64_t article_chars, const std::vector<std::string>& route);

// True when billing `estimate` more would take the month past the allowance.
bool would_pass_allowance(std::int64_t billed_chars, std::int64_t estimate, std::int64_t free_chars);

// What is found before such a rewrite, e.g.
// "本次改写预计计费约 8,600 字符，本月已用 45,000 / 50,000 字符，将超出免费额度".
std::string allowance_notice(std::int64_t billed_chars, std::int64_t estimate, std::int64_t free_chars);
// The question asked then: the notice and "。是否继续？".
std::string allowance_question(std::int64_t billed_chars, std::int64_t estimate, std::int64_t free_chars);

// Free characters a month of an engine's account: Baidu's by tier (the
// account tiers' table), Tencent's 5,000,000 whatever the tier; nullopt for
// an engine without a monthly free allowance (Youdao, a language model).
std::optional<std::int64_t> engine_free_allowance(std::string_view engine, Tier tier);

// The engine account a meter is kept for, and the engine's display name.
struct MeterAccount {
  MeterKey key;
  std::string name;  // "百度翻译"
};
MeterAccount meter_account(const TranslationBackend& backend);

// The back-end a rewrite with these back-ends (in fallback order) starts
// with: the first one set up, else the first; nullptr for none.
const TranslationBackend* starting_backend(const std::vector<const TranslationBackend*>& backends);

// This calendar month (local time) of `now` for an engine account.
struct MonthUsage {
  int year = 0;
  int month = 0;            // 1..12
  std::string engine;       // back-end id
  std::string engine_name;  // its display name
  std::int64_t billed_chars = 0;
  std::optional<std::int64_t> free_chars;  // nullopt: the engine has none
};
// From the store; a null store (no history file yet) has billed nothing.
HistoryResult<MonthUsage> month_usage(HistoryStore* store, const MeterAccount& account, Tier tier, std::time_t now);

// The status line of a month's use: quota_status_text() with an allowance,
// else "本月已用 12,345 字符（有道翻译无免费额度）".
std::string month_usage_text(const MonthUsage& usage);

}  // namespace yz

#endif  // YANZHOU_CORE_QUOTA_H_
