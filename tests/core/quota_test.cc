// The quota meter: allowances, the status-line text, the estimate of a
// rewrite's billed characters along a route, and the month's sum from the
// history.
#include "core/quota.h"

#include <ctime>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "translate/baidu_backend.h"

namespace yz {
namespace {

// Builds the account that month_usage meters against: the engine id, the key derived from the app
// id, and the name shown in usage text. Entries that carry only an app_id and no charges are
// counted under this account, as the totals below show.
MeterAccount baidu(const char* app_id) { return MeterAccount{{"baidu", baidu_account_key(app_id)}, "百度翻译"}; }

TEST(QuotaTest, AllowancesAndStatusText) {
  struct Case {
    const char* name;
    std::int64_t allowance;
  };
  for (const Case& c : {Case{"standard", 50'000}, Case{"advanced", 1'000'000}, Case{"premium", 2'000'000}}) {
    SCOPED_TRACE(c.name);
    std::optional<Tier> tier = parse_tier(c.name);
    ASSERT_TRUE(tier.has_value());
    EXPECT_EQ(tier_name(*tier), c.name);
    EXPECT_EQ(free_allowance(*tier), c.allowance);
  }
  // Matching is exact in case, so "Standard" gives no tier, and empty input gives none either.
  EXPECT_EQ(parse_tier("Standard"), std::nullopt);
  EXPECT_EQ(parse_tier(""), std::nullopt);

  struct Grouping {
    std::int64_t value;
    const char* text;
  };
  // A comma goes after every three digits counted from the right. The minus sign is not a digit,
  // so -123 stays as it is and -1234 becomes -1,234.
  for (const Grouping& g : {Grouping{0, "0"}, Grouping{999, "999"}, Grouping{1000, "1,000"}, Grouping{12345, "12,345"},
                            Grouping{999999, "999,999"}, Grouping{1000000, "1,000,000"}, Grouping{-1234, "-1,234"},
                            Grouping{-123, "-123"}}) {
    EXPECT_EQ(group_thousands(g.value), g.text) << g.value;
  }
  // Both the used count and the allowance are grouped the same way group_thousands groups them.
  EXPECT_EQ(quota_status_text(12345, 50000), "本月已用 12,345 / 50,000 字符");
  EXPECT_EQ(quota_status_text(0, 2000000), "本月已用 0 / 2,000,000 字符");
}

// The allowance depends on the engine and the tier together. For "tencent" both tiers give
// 5,000,000, while "youdao" and "openai" have no allowance at all (nullopt).
TEST(QuotaTest, EachEngineHasItsOwnAllowanceOrNone) {
  struct Case {
    const char* engine;
    Tier tier;
    std::optional<std::int64_t> allowance;
  };
  for (const Case& c : {Case{"baidu", Tier::kStandard, 50'000}, Case{"baidu", Tier::kPremium, 2'000'000},
                        Case{"tencent", Tier::kStandard, 5'000'000}, Case{"tencent", Tier::kPremium, 5'000'000},
                        Case{"youdao", Tier::kPremium, std::nullopt}, Case{"openai", Tier::kStandard, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.engine) + " " + std::string(tier_name(c.tier)));
    EXPECT_EQ(engine_free_allowance(c.engine, c.tier), c.allowance);
  }
}

TEST(QuotaTest, EstimateGrowsWithTheRoute) {
  // Characters are counted as code points, not bytes: five CJK characters, a space and two letters
  // give 8, and a four-byte emoji counts as one.
  EXPECT_EQ(count_characters("我们的文章 ok"), 8);
  EXPECT_EQ(count_characters("😀a"), 2);
  // Empty segments are dropped, so a doubled comma adds no leg.
  EXPECT_EQ(split_route("zh,en,,zh"), (std::vector<std::string>{"zh", "en", "zh"}));

  struct Case {
    const char* route;
    std::int64_t chars;
    std::int64_t expected;
  };
  // Every leg is billed for its input, and after the first leg the input is the previous leg's
  // output, estimated from the article length by a per-language factor. For zh,en,zh with 1000
  // characters this is 1000 + 3300 = 4300, and one character gives 1 + 3.3, expected as 4. A route
  // of fewer than two languages, or an empty article, bills nothing.
  const Case cases[] = {
      {"zh,en,zh", 1000, 4300},  // the usual round trip: 1 + 3.3
      {"zh,en,zh", 1, 4},
      {"zh,en,jp,zh", 1000, 5300},   // + a Japanese intermediate about as long
      {"zh,en,fra,zh", 1000, 7600},  // + a French one about 3.3 times as long
      {"zh,en", 1000, 1000},         // one leg bills the article only
      {"zh", 1000, 0},
      {"", 1000, 0},
      {"zh,en,zh", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_EQ(estimate_billed_chars(c.chars, split_route(c.route)), c.expected);
  }

  // This is true only when used plus estimate exceeds the allowance: 45,700 + 4,300 = 50,000 stays
  // within it, while 45,701 + 4,300 = 50,001 passes it.
  EXPECT_FALSE(would_pass_allowance(45'700, 4'300, 50'000));  // exactly at the allowance
  EXPECT_TRUE(would_pass_allowance(45'701, 4'300, 50'000));
  EXPECT_EQ(allowance_question(45'000, 8'600, 50'000),
            "本次改写预计计费约 8,600 字符，本月已用 45,000 / 50,000 字符，将超出免费额度。是否继续？");
}

TEST(QuotaTest, MonthUsageSumsThisMonthOfTheAccountFromHistory) {
  test::TempDir dir;
  HistoryStore store(history_file_path(dir.path()));
  ASSERT_TRUE(store.enabled()) << store.problem();
  // tm_mon counts from zero, so 11 is the month that month_usage reports as 12. tm_isdst = -1 lets
  // mktime decide daylight saving itself.
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 13;
  tm.tm_hour = 18;
  tm.tm_isdst = -1;
  std::time_t now = std::mktime(&tm);
  // The entry carries no per-engine charges. ASSERT_TRUE inside a lambda returns only from the
  // lambda, so a failed add marks the test failed but does not stop it.
  auto add = [&](const char* app_id, std::int64_t time, std::int64_t billed) {
    HistoryEntry entry;
    entry.time = time;
    entry.app_id = app_id;
    entry.article = "文章";
    entry.billed_chars = billed;
    ASSERT_TRUE(store.add(entry).status.ok);
  };
  // Only the two entries of this app id within the current month count, giving 12,000 + 345 =
  // 12,345. The entry 40 days back falls in the previous month, and the last entry belongs to
  // another app id.
  add("20240001", now - 3600, 12'000);
  add("20240001", now - 7200, 345);
  add("20240001", now - 40LL * 86400, 99'999);  // November
  add("20240002", now, 7);

  // The store is filtered by account and by the calendar month of now, and the engine's allowance
  // for the tier is attached to the result.
  auto usage = month_usage(&store, baidu("20240001"), Tier::kStandard, now);
  ASSERT_TRUE(usage.status.ok) << usage.status.message;
  EXPECT_EQ(usage.value.year, 2026);
  EXPECT_EQ(usage.value.month, 12);
  EXPECT_EQ(usage.value.billed_chars, 12'345);
  EXPECT_EQ(usage.value.free_chars, 50'000);
  EXPECT_EQ(quota_status_text(usage.value.billed_chars, *usage.value.free_chars), "本月已用 12,345 / 50,000 字符");
  // The tier alone sets the allowance: premium gives 2,000,000 whatever was billed.
  EXPECT_EQ(month_usage(&store, baidu("20240002"), Tier::kPremium, now).value.free_chars, 2'000'000);

  // Another engine's account is metered apart, with its own allowance or none.
  HistoryEntry youdao_use;
  youdao_use.time = now - 60;
  youdao_use.app_id = "20240001";
  youdao_use.article = "文章";
  youdao_use.billed_chars = 900;
  // Explicit charges meter the entry under the engine and key they name. The baidu total checked
  // below stays 12,345 even though the app id matches.
  youdao_use.charges = {{{"youdao", "youdao:K1"}, 900}};
  ASSERT_TRUE(store.add(youdao_use).status.ok);
  auto youdao = month_usage(&store, MeterAccount{{"youdao", "youdao:K1"}, "有道翻译"}, Tier::kPremium, now);
  ASSERT_TRUE(youdao.status.ok) << youdao.status.message;
  EXPECT_EQ(youdao.value.billed_chars, 900);
  EXPECT_EQ(youdao.value.free_chars, std::nullopt);
  // With no allowance, the text names the engine instead of showing a used/allowed fraction.
  EXPECT_EQ(month_usage_text(youdao.value), "本月已用 900 字符（有道翻译无免费额度）");
  EXPECT_EQ(month_usage(&store, baidu("20240001"), Tier::kStandard, now).value.billed_chars, 12'345);

  // No history file yet: nothing billed, the allowance still known.
  auto none = month_usage(nullptr, baidu("20240001"), Tier::kAdvanced, now);
  ASSERT_TRUE(none.status.ok);
  EXPECT_EQ(none.value.billed_chars, 0);
  EXPECT_EQ(month_usage_text(none.value), "本月已用 0 / 1,000,000 字符");
}

}  // namespace
}  // namespace yz
