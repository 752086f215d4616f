/*
 * Turns account tiers, engines and UTF-8 text into the numbers and Chinese status lines of the
 * monthly quota meter. tier_name and parse_tier map the enum to the names that free_allowance
 * looks up in the account tiers' table, and engine_free_allowance picks that figure or Tencent's
 * fixed one. month_usage joins the allowance with the store's billed sum for the local calendar
 * month. estimate_billed_chars predicts a rewrite's charge from its route, which
 * would_pass_allowance and allowance_notice or allowance_question turn into the warning shown
 * before a run.
 */
#include "core/quota.h"

#include "translate/account_tier.h"

namespace yz {
namespace {

// Intermediate length per article character (see estimate_billed_chars).
constexpr double kAlphabeticExpansion = 3.3;
constexpr double kIdeographicExpansion = 1.0;

// Matches the listed codes exactly, so a region-tagged code or any other code counts as
// alphabetic.
bool is_ideographic(std::string_view code) {
  for (std::string_view cjk : {"zh", "cht", "yue", "wyw", "jp", "kor"}) {
    if (code == cjk) return true;
  }
  return false;
}

}  // namespace

// Each enumerator returns inside the switch; the trailing return only covers a value cast from
// outside the enum, which is named standard.
std::string_view tier_name(Tier tier) {
  switch (tier) {
    case Tier::kStandard:
      return "standard";
    case Tier::kAdvanced:
      return "advanced";
    case Tier::kPremium:
      return "premium";
  }
  return "standard";
}

// An exact, case-sensitive match against tier_name's three strings; anything else, the empty
// string included, gives nullopt.
std::optional<Tier> parse_tier(std::string_view name) {
  for (Tier tier : {Tier::kStandard, Tier::kAdvanced, Tier::kPremium}) {
    if (tier_name(tier) == name) return tier;
  }
  return std::nullopt;
}

std::int64_t free_allowance(Tier tier) {
  // The account tiers' one table holds the allowances.
  const std::optional<AccountTier> account = tier_by_name(tier_name(tier));
  // A tier name missing from the table gives 0 free characters rather than a failure.
  return account ? account->free_chars_per_month : 0;
}

std::string group_thousands(std::int64_t value) {
  std::string digits = std::to_string(value);
  // A leading minus is skipped, so "-1234" becomes "-1,234" and not "-,1234".
  size_t first = digits[0] == '-' ? 1 : 0;
  // Commas go in from the right every three digits while more than three digits remain before
  // them: for 1234567, i is 7 then 4, giving "1234,567" and then "1,234,567".
  for (size_t i = digits.size(); i > first + 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string quota_status_text(std::int64_t billed_chars, std::int64_t free_chars) {
  return "本月已用 " + group_thousands(billed_chars) + " / " + group_thousands(free_chars) + " 字符";
}

std::int64_t count_characters(std::string_view utf8) {
  std::int64_t count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), one per code point in valid
  // UTF-8.
  for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

std::int64_t estimate_billed_chars(std::int64_t article_chars, const std::vector<std::string>& route) {
  // A negative character count is treated like zero.
  if (route.size() < 2 || article_chars <= 0) return 0;
  double billed = static_cast<double>(article_chars);
  // Legs 2..n bill the intermediates: every language but the first and last.
  for (size_t i = 1; i + 1 < route.size(); ++i) {
    // Example: 1,000 characters over zh,en,zh bill 1,000 for the first leg plus 3.3 × 1,000 for
    // the en intermediate, 4,300 in all; zh,en,jp,zh adds 1,000 more for jp.
    double expansion = is_ideographic(route[i]) ? kIdeographicExpansion : kAlphabeticExpansion;
    billed += expansion * static_cast<double>(article_chars);
  }
  // Adding 0.5 before truncating rounds the positive total to the nearest whole character.
  return static_cast<std::int64_t>(billed + 0.5);
}

bool would_pass_allowance(std::int64_t billed_chars, std::int64_t estimate, std::int64_t free_chars) {
  // Strictly greater: landing exactly on the allowance is still within it, so 45,000 billed plus
  // 5,000 estimated against 50,000 gives false.
  return billed_chars + estimate > free_chars;
}

std::string allowance_notice(std::int64_t billed_chars, std::int64_t estimate, std::int64_t free_chars) {
  return "本次改写预计计费约 " + group_thousands(estimate) + " 字符，" + quota_status_text(billed_chars, free_chars) +
         "，将超出免费额度";
}

std::string allowance_question(std::int64_t billed_chars, std::int64_t estimate, std::int64_t free_chars) {
  return allowance_notice(billed_chars, estimate, free_chars) + "。是否继续？";
}

std::optional<std::int64_t> engine_free_allowance(std::string_view engine, Tier tier) {
  // Engine ids are compared exactly; any other id, an empty one included, has no allowance.
  if (engine == "baidu") return free_allowance(tier);
  // Tencent's machine translation: 5 million characters a month free.
  if (engine == "tencent") return 5'000'000;
  return std::nullopt;
}

MeterAccount meter_account(const TranslationBackend& backend) {
  // The key pairs the back-end id with its account key, so two accounts of one engine are metered
  // apart.
  return MeterAccount{MeterKey{std::string(backend.id()), backend.account_key()}, backend.display_name()};
}

const TranslationBackend* starting_backend(const std::vector<const TranslationBackend*>& backends) {
  for (const TranslationBackend* backend : backends) {
    // An empty unusable_reason marks a back-end that can send; when none can, the first is
    // returned even though it is unusable.
    if (backend->unusable_reason().empty()) return backend;
  }
  return backends.empty() ? nullptr : backends.front();
}

HistoryResult<MonthUsage> month_usage(HistoryStore* store, const MeterAccount& account, Tier tier, std::time_t now) {
  HistoryResult<MonthUsage> result;
  std::tm local{};
  // A local-time failure returns a failed status with every field still at its default.
  if (localtime_r(&now, &local) == nullptr) {
    result.status = HistoryStatus::failure("无法取得本地时间");
    return result;
  }
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets that make month 1..12.
  result.value.year = local.tm_year + 1900;
  result.value.month = local.tm_mon + 1;
  result.value.engine = account.key.engine;
  result.value.engine_name = account.name;
  result.value.free_chars = engine_free_allowance(account.key.engine, tier);
  // Without a store the usage shows zero billed with the default status.
  if (store == nullptr) return result;
  HistoryResult<std::int64_t> billed = store->billed_chars_in_month(account.key, result.value.year, result.value.month);
  // The store's status is passed on with its value, so a failed sum reaches the caller.
  result.status = billed.status;
  result.value.billed_chars = billed.value;
  return result;
}

std::string month_usage_text(const MonthUsage& usage) {
  if (usage.free_chars) return quota_status_text(usage.billed_chars, *usage.free_chars);
  return "本月已用 " + group_thousands(usage.billed_chars) + " 字符（" + usage.engine_name + "无免费额度）";
}

}  // namespace yz
