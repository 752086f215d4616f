// The rewrite engine against a local server that keeps an account's limits
// as strictly as the real service: layout, characters outside GBK, rate,
// request size, retries, faults that do not heal, cancel and the deadline.
#include "rewrite/rewrite_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/sample_article.h"
#include "tests/support/tiered_fake_api.h"
#include "translate/baidu_backend.h"

namespace yz {
namespace {

using Clock = std::chrono::steady_clock;
using Fault = TieredFakeApi::Fault;

constexpr char kKey[] = "engine-secret";

// Each test its own AppID: the process keeps one rate limiter per account,
// and one that slowed down after a refusal stays slow.
std::string fresh_app_id() {
  static std::atomic<int> next{1};
  return "2026" + std::to_string(100000 + next++);
}

// What the fake's round trip makes of a text: its three word swaps.
std::string swapped(std::string text) {
  for (auto [from, to] : {std::pair<std::string, std::string>{"我们", "咱们"}, {"文章", "文稿"}, {"非常", "十分"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

struct Account {
  explicit Account(TieredFakeApi::Limits limits, double client_rate = -1, int client_chars = -1)
      : app_id(fresh_app_id()), fake(app_id, kKey, limits) {
    EXPECT_TRUE(fake.start());
    BaiduAccount account;
    account.endpoint = fake.endpoint_url();
    account.app_id = app_id;
    account.secret_key = kKey;
    account.limits.requests_per_second = client_rate > 0 ? client_rate : limits.requests_per_second;
    account.limits.max_chars = client_chars > 0 ? client_chars : limits.max_chars;
    backend = std::make_unique<BaiduBackend>(account);
  }
  RewriteOutcome rewrite(std::string_view article, RewriteOptions options = {},
                         const CancelToken& cancel = CancelToken()) {
    return rewrite_article(article, {backend.get()}, options, {}, cancel);
  }
  std::string app_id;
  TieredFakeApi fake;
  std::unique_ptr<BaiduBackend> backend;
};

// Each leg (requests into one language) takes at most one request more
// than its characters need at `max_chars` a request; a request that failed
// and went again is counted apart, and billed nothing.
void expect_fewest_requests_per_leg(const TieredFakeApi& fake, int max_chars) {
  std::map<std::string, std::pair<int, long long>> legs;  // target: first tries, characters answered
  for (const auto& arrival : fake.arrivals()) {
    auto& [first_tries, chars] = legs[arrival.to];
    if (arrival.outcome == "ok") {
      ++first_tries;
      chars += static_cast<long long>(arrival.chars);
    } else if (arrival.outcome != "fault") {
      ++first_tries;
    }
  }
  for (const auto& [to, leg] : legs) {
    const long long fewest = (leg.second + max_chars - 1) / max_chars;
    EXPECT_LE(leg.first, fewest + 1) << "leg into " << to << ": " << leg.second << " characters";
  }
}

TieredFakeApi::Limits fast_tier() {
  TieredFakeApi::Limits limits;
  limits.requests_per_second = 100;
  limits.max_chars = 6000;
  return limits;
}

TEST(RewriteEngineTest, KeepsTheArticlesLayoutAndEveryCharacter) {
  Account account(fast_tier());
  const std::string cases[] = {
      "我们的文章",
      "我们的文章\n",
      "\n\n第一段。\n\n\n第二段。\n\n",
      "\u3000\u3000全角缩进的段落。\n\t制表符缩进。\n    空格缩进，行尾空格   \n",
      "Windows 换行。\r\n\r\n第二段。\r\n",
      "没有结尾换行",
      "字符集以外：𠮷野家，表情😀👍🏽，结束。\n",
      "  混合 \u3000 空白  \n\u3000\n\t\n最后一行",
  };
  for (const std::string& article : cases) {
    SCOPED_TRACE(article);
    RewriteOutcome outcome = account.rewrite(article);
    ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
    EXPECT_EQ(outcome.result, swapped(article));
  }
  EXPECT_EQ(account.fake.refused_for_rate(), 0);
}

TEST(RewriteEngineTest, EmptyArticleFailsWithoutARequest) {
  Account account(fast_tier());
  for (const std::string article : {"", "\n\n", " \u3000\t\r\n"}) {
    RewriteOutcome outcome = account.rewrite(article);
    EXPECT_FALSE(outcome.ok);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->error_code, 54000);
  }
  EXPECT_TRUE(account.fake.arrivals().empty());
}

TEST(RewriteEngineTest, IntermediateTextHasOneLinePerParagraph) {
  Account account(fast_tier());
  RewriteOutcome outcome = account.rewrite("第一段\n\n  第二段\n");
  ASSERT_TRUE(outcome.ok);
  ASSERT_EQ(outcome.intermediate_lines.size(), 2u);
  EXPECT_EQ(outcome.intermediate_lines[0], TieredFakeApi::translate_line("en", "第一段", 3.3));
  EXPECT_EQ(outcome.intermediate_lines[1], TieredFakeApi::translate_line("en", "第二段", 3.3));
}

// The free tier: one request a second, 1,000 characters a request. Every
// request fits, none is refused, and the article comes back whole.
TEST(RewriteEngineTest, StandardTierArticleOfThreeThousandCharacters) {
  TieredFakeApi::Limits standard;
  standard.requests_per_second = 1;
  standard.max_chars = 1000;
  Account account(standard);
  const std::string article = test::chinese_article(3000) + "结尾有𠮷和😀。\n";
  RewriteOutcome outcome = account.rewrite(article);
  ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
  EXPECT_EQ(outcome.result, swapped(article));
  EXPECT_EQ(account.fake.refused_for_rate(), 0);
  EXPECT_EQ(account.fake.refused_for_length(), 0);
  EXPECT_LE(account.fake.busiest_second(), 1);
  for (const auto& arrival : account.fake.arrivals()) EXPECT_LE(arrival.chars, 1000u);
  // Both legs billed: the article's characters and their English.
  EXPECT_EQ(outcome.stats.billed_chars, account.fake.billed_chars());
  EXPECT_EQ(outcome.stats.requests, static_cast<int>(account.fake.arrivals().size()));
  EXPECT_EQ(outcome.stats.retries, 0);
  // 3,000 characters make about 3 first-leg and 10 second-leg requests.
  EXPECT_LE(outcome.stats.requests, 17);
  expect_fewest_requests_per_leg(account.fake, 1000);
}

// Ten requests a second: pieces go side by side, but never more than ten
// inside any second.
TEST(RewriteEngineTest, AdvancedTierSendsSideBySideWithinTheRate) {
  TieredFakeApi::Limits advanced;
  advanced.requests_per_second = 10;
  advanced.max_chars = 6000;
  advanced.delay = std::chrono::milliseconds(300);
  Account account(advanced);
  const std::string article = test::chinese_article(20000);
  RewriteOutcome outcome = account.rewrite(article);
  ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
  EXPECT_EQ(outcome.result, swapped(article));
  EXPECT_EQ(account.fake.refused_for_rate(), 0);
  EXPECT_EQ(account.fake.refused_for_length(), 0);
  EXPECT_LE(account.fake.busiest_second(), 10);
  // One after another they would take requests x 300 ms at least.
  EXPECT_LT(outcome.stats.elapsed, std::chrono::milliseconds(300) * outcome.stats.requests);
}

// Every third accepted request fails once with 52001: each costs one more
// request, the rest go on around it, none is refused for rate, and the
// article comes back whole.
TEST(RewriteEngineTest, PassingFaultsCostOneRequestEachAtTheAdvancedTier) {
  TieredFakeApi::Limits advanced;
  advanced.requests_per_second = 10;
  advanced.max_chars = 6000;
  advanced.delay = std::chrono::milliseconds(50);
  Account account(advanced);
  account.fake.fail_every(3, "52001", "TIMEOUT");
  const std::string article = test::chinese_article(20000);
  RewriteOutcome outcome = account.rewrite(article);
  ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
  EXPECT_EQ(outcome.result, swapped(article));
  EXPECT_EQ(account.fake.refused_for_rate(), 0);
  EXPECT_LE(account.fake.busiest_second(), 10);
  const auto arrivals = account.fake.arrivals();
  const auto faults =
      std::count_if(arrivals.begin(), arrivals.end(), [](const auto& a) { return a.outcome == "fault"; });
  EXPECT_GT(faults, 0);
  EXPECT_EQ(outcome.stats.retries, faults);
  EXPECT_EQ(outcome.stats.requests, static_cast<int>(arrivals.size()));
  EXPECT_EQ(outcome.stats.billed_chars, account.fake.billed_chars());
  expect_fewest_requests_per_leg(account.fake, 6000);
}

// Long paragraphs: requests are filled by cutting the next piece at a
// sentence end, at every hop. Joined back, the pieces add no blank the
// article did not have (the fake's English keeps any blank put between
// two pieces, as the result would show it).
TEST(RewriteEngineTest, PiecesCutToFillARequestJoinBackWithoutAStrayBlank) {
  TieredFakeApi::Limits limits;
  limits.requests_per_second = 1000;
  limits.max_chars = 6000;
  Account account(limits);
  const std::string sentences[] = {"网络让信息传播得非常快。", "我们需要判断文章的来源，", "也要核对其中的数字；",
                                   "这样才能得到可靠的结论！", "读者会因此受益吗？"};
  std::string article;
  std::size_t chars = 0;
  for (int paragraph = 0; chars < 60000; ++paragraph) {
    article += "\u3000\u3000";
    const std::size_t length = 150 + static_cast<std::size_t>(paragraph * 577) % 1600;
    for (std::size_t in_paragraph = 0, s = paragraph; in_paragraph < length; ++s) {
      const std::string& sentence = sentences[s % 5];
      article += sentence;
      in_paragraph += sentence.size() / 3;
      chars += sentence.size() / 3;
    }
    article += "\n";
  }
  RewriteOutcome outcome = account.rewrite(article);
  ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
  EXPECT_EQ(outcome.result, swapped(article));
  EXPECT_EQ(outcome.result.find("。 "), std::string::npos);
  EXPECT_EQ(account.fake.refused_for_length(), 0);
}

TEST(RewriteEngineTest, LongLineWithoutMarksIsCutBetweenCharacters) {
  TieredFakeApi::Limits small = fast_tier();
  small.max_chars = 100;
  Account account(small);
  std::string line;
  for (int i = 0; i < 150; ++i) line += i % 7 == 0 ? "😀" : "字";
  RewriteOutcome outcome = account.rewrite(line + "\n");
  ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
  EXPECT_EQ(outcome.result, line + "\n");
  EXPECT_EQ(account.fake.refused_for_length(), 0);
}

// The English of a piece came back longer than foreseen: the second leg cuts
// it again and joins the halves.
TEST(RewriteEngineTest, SecondLegCutsAnEnglishLineThatGrewTooLong) {
  TieredFakeApi::Limits limits = fast_tier();
  limits.max_chars = 200;
  limits.expansion = 8;  // far beyond the engine's estimate of 3.3
  Account account(limits);
  const std::string article = test::chinese_article(400);
  RewriteOutcome outcome = account.rewrite(article);
  ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
  EXPECT_EQ(outcome.result, swapped(article));
  EXPECT_EQ(account.fake.refused_for_length(), 0);
}

TEST(RewriteEngineTest, PassingFaultsAreRetriedUntilTheyHeal) {
  const std::vector<Fault> faults = {
      Fault{Fault::Kind::kApiError, "52001", "TIMEOUT"},
      Fault{Fault::Kind::kApiError, "52002", "SYSTEM ERROR"},
      Fault{Fault::Kind::kApiError, "54003", "Invalid Access Limit"},
      Fault{Fault::Kind::kHttpStatus, "", "", 502},
      Fault::of(Fault::Kind::kLineMissing),
      Fault::of(Fault::Kind::kNoTransResult),
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.code + " " + std::to_string(static_cast<int>(fault.kind)));
    Account account(fast_tier());
    account.fake.add_fault(fault);
    account.fake.add_fault(fault);
    RewriteOptions options;
    options.retry_backoff = std::chrono::milliseconds(20);
    RewriteOutcome outcome = account.rewrite("我们的文章。\n第二行\n", options);
    ASSERT_TRUE(outcome.ok) << (outcome.failure ? outcome.failure->error_msg : "");
    EXPECT_EQ(outcome.result, "咱们的文稿。\n第二行\n");
    EXPECT_EQ(outcome.stats.retries, 2);
    EXPECT_EQ(outcome.stats.requests, 4);
  }
}

TEST(RewriteEngineTest, FaultsThatDoNotHealEndTheRewriteAtOnce) {
  for (const char* code : {"52003", "54001", "54004", "58000", "58002", "90107", "20003"}) {
    SCOPED_TRACE(code);
    Account account(fast_tier());
    account.fake.add_api_error(code, "REFUSED", 5);
    RewriteOutcome outcome = account.rewrite("我们的文章。\n");
    EXPECT_FALSE(outcome.ok);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(std::to_string(outcome.failure->error_code), code);
    EXPECT_EQ(outcome.failure->error_msg, "REFUSED");
    EXPECT_FALSE(outcome.failure->advice.empty());
    EXPECT_EQ(account.fake.arrivals().size(), 1u);
    EXPECT_TRUE(outcome.result.empty());
  }
}

TEST(RewriteEngineTest, LastTryOfAPassingFaultFailsWithItsAnswer) {
  Account account(fast_tier());
  account.fake.add_api_error("52001", "TIMEOUT", 10);
  RewriteOptions options;
  options.max_tries = 3;
  RewriteOutcome outcome = account.rewrite("我们的文章。\n", options);
  EXPECT_FALSE(outcome.ok);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->error_code, 52001);
  EXPECT_EQ(account.fake.arrivals().size(), 3u);
  EXPECT_TRUE(outcome.result.empty());
}

TEST(RewriteEngineTest, SilentAndDrippingServersAreGivenUpAtTheDeadline) {
  for (Fault::Kind kind : {Fault::Kind::kSilent, Fault::Kind::kDrip}) {
    Account account(fast_tier());
    account.fake.add_fault(Fault::of(kind));
    account.fake.add_fault(Fault::of(kind));
    RewriteOptions options;
    options.request_timeout = std::chrono::milliseconds(600);
    options.max_tries = 2;
    const Clock::time_point started = Clock::now();
    RewriteOutcome outcome = account.rewrite("文章\n", options);
    const auto took = Clock::now() - started;
    EXPECT_FALSE(outcome.ok);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->error_msg, "Http.GetStatus() = 0");
    // Two tries of 0.6 s and one backoff, far from the minutes a dripping
    // body could otherwise hold a request.
    EXPECT_LT(took, std::chrono::seconds(5));
  }
}

TEST(RewriteEngineTest, CancelStopsRequestsInFlight) {
  Account account(fast_tier());
  account.fake.add_fault(Fault::of(Fault::Kind::kSilent));
  CancelToken cancel;
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.cancel();
  });
  const Clock::time_point started = Clock::now();
  RewriteOutcome outcome = account.rewrite("文章\n", {}, cancel);
  const auto took = Clock::now() - started;
  canceller.join();
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.failure);
  EXPECT_TRUE(outcome.result.empty());
  EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST(RewriteEngineTest, MissingKeysSendNothing) {
  TieredFakeApi fake("1", kKey, fast_tier());
  ASSERT_TRUE(fake.start());
  BaiduAccount account;
  account.endpoint = fake.endpoint_url();
  account.app_id = "1";
  BaiduBackend backend(account);
  RewriteOutcome outcome = rewrite_article("文章", {&backend}, {});
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->error_msg, "尚未填写密钥");
  EXPECT_TRUE(fake.arrivals().empty());
}

TEST(RewriteEngineTest, ProgressCountsUpToTheRequestsMade) {
  TieredFakeApi::Limits limits = fast_tier();
  limits.max_chars = 300;
  Account account(limits);
  std::vector<RewriteProgress> reports;
  RewriteOutcome outcome = rewrite_article(test::chinese_article(1000), {account.backend.get()}, {},
                                           [&](const RewriteProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(outcome.ok);
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].requests_done, reports[i - 1].requests_done);
    EXPECT_LE(reports[i].requests_done, reports[i].requests_expected);
  }
  EXPECT_EQ(reports.back().requests_done, outcome.stats.requests);
  EXPECT_EQ(reports.back().requests_expected, outcome.stats.requests);
}

}  // namespace
}  // namespace yz
