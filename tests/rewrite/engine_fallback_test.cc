// Fallback between engines, as a user meets it: the first engine fails for
// good (no balance, a wrong key, unreachable, not set up) and the next one
// of the list finishes the article from its source text, along its own
// route, with the result whole and the hand-over said.
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "rewrite/rewrite_engine.h"
#include "tests/support/fake_openai_api.h"
#include "tests/support/fake_youdao_api.h"
#include "tests/support/sample_article.h"
#include "tests/support/tiered_fake_api.h"
#include "translate/baidu_backend.h"
#include "translate/openai_backend.h"
#include "translate/tencent_backend.h"
#include "translate/youdao_backend.h"

namespace yz {
namespace {

constexpr char kBaiduKey[] = "fallback-secret";
constexpr char kYoudaoKey[] = "0a1b2c3d4e5f6789";
constexpr char kYoudaoSecret[] = "S3cr3tOfTheYoudaoApp-xyz";
constexpr char kModel[] = "qwen2.5:7b";

std::string fresh_app_id() {
  static std::atomic<int> next{1};
  return "2027" + std::to_string(100000 + next++);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every fake's round trip swaps these words; the chat fake also turns 很
// into 挺, so the articles here leave 很 out and every engine's result is
// the same.
std::string swapped(std::string text) {
  text = replace_all(std::move(text), "我们", "咱们");
  text = replace_all(std::move(text), "文章", "文稿");
  return replace_all(std::move(text), "非常", "十分");
}

std::string article_of(std::size_t chars) { return replace_all(test::chinese_article(chars), "很", "许"); }

// A Baidu account on the tiered fake: 100 requests a second, `max_chars` a
// request, and the key the client holds (the right one unless told).
struct BaiduOnFake {
  explicit BaiduOnFake(int max_chars = 6000, std::string client_key = kBaiduKey)
      : app_id(fresh_app_id()), fake(app_id, kBaiduKey, limits(max_chars)) {
    EXPECT_TRUE(fake.start());
    BaiduAccount account;
    account.endpoint = fake.endpoint_url();
    account.app_id = app_id;
    account.secret_key = std::move(client_key);
    account.limits.requests_per_second = 100;
    account.limits.max_chars = max_chars;
    backend = std::make_unique<BaiduBackend>(account);
  }
  static TieredFakeApi::Limits limits(int max_chars) {
    TieredFakeApi::Limits l;
    l.requests_per_second = 100;
    l.max_chars = max_chars;
    return l;
  }
  std::string app_id;
  TieredFakeApi fake;
  std::unique_ptr<BaiduBackend> backend;
};

RewriteOptions quick_retries() {
  RewriteOptions options;
  options.retry_backoff = std::chrono::milliseconds(20);
  return options;
}

std::string failure_of(const RewriteOutcome& outcome) {
  return outcome.failure ? outcome.failure->error_msg : (outcome.cancelled ? "cancelled" : "");
}

// A Baidu account without balance: the chat engine rewrites every piece
// directly, zh to zh, in one hop of its own.
TEST(EngineFallbackTest, BaiduWithoutBalanceHandsTheArticleToTheChatEngine) {
  BaiduOnFake baidu;
  baidu.fake.add_api_error("54004", "Please recharge", 1000);
  test::FakeOpenAiApi chat("", kModel);
  ASSERT_TRUE(chat.start());
  OpenAiConfig config;
  config.base_url = chat.api_base_url();
  config.model = kModel;
  config.requests_per_minute = 6000;
  OpenAiBackend openai(config);

  const std::string article = article_of(2500);
  RewriteOutcome outcome = rewrite_article(article, {baidu.backend.get(), &openai}, quick_retries());
  ASSERT_TRUE(outcome.ok) << failure_of(outcome);
  EXPECT_EQ(outcome.result, swapped(article));
  ASSERT_EQ(outcome.stats.fallbacks.size(), 1u);
  const EngineFallback& fallback = outcome.stats.fallbacks[0];
  EXPECT_EQ(fallback.failed_engine, "baidu");
  EXPECT_EQ(fallback.error_code, 54004);
  EXPECT_EQ(fallback.error_msg, "Please recharge");
  EXPECT_FALSE(fallback.advice.empty());
  EXPECT_EQ(fallback.next_engine, "openai");
  EXPECT_EQ(outcome.stats.engines_used, (std::vector<std::string>{"baidu", "openai"}));
  const std::string notice = fallback_notice(fallback);
  EXPECT_NE(notice.find("百度翻译"), std::string::npos) << notice;
  EXPECT_NE(notice.find("54004"), std::string::npos) << notice;
  EXPECT_NE(notice.find("大模型改写"), std::string::npos) << notice;
  // One failed request to Baidu, then the chat engine alone.
  EXPECT_EQ(baidu.fake.arrivals().size(), 1u);
  EXPECT_GE(chat.request_count(), 1);
}

// The balance runs out after some requests went through: what Baidu
// finished stays, the rest starts again from the article with the chat
// engine, and the pieces join up whole.
TEST(EngineFallbackTest, PiecesBaiduFinishedStayAndTheRestGoToTheNextEngine) {
  BaiduOnFake baidu(/*max_chars=*/300);
  for (int i = 0; i < 4; ++i) baidu.fake.add_fault(TieredFakeApi::Fault::of(TieredFakeApi::Fault::Kind::kNone));
  baidu.fake.add_api_error("54004", "Please recharge", 1000);
  test::FakeOpenAiApi chat("", kModel);
  ASSERT_TRUE(chat.start());
  OpenAiConfig config;
  config.base_url = chat.api_base_url();
  config.model = kModel;
  config.requests_per_minute = 6000;
  OpenAiBackend openai(config);

  const std::string article = article_of(3000);
  RewriteOutcome outcome = rewrite_article(article, {baidu.backend.get(), &openai}, quick_retries());
  ASSERT_TRUE(outcome.ok) << failure_of(outcome);
  EXPECT_EQ(outcome.result, swapped(article));
  ASSERT_EQ(outcome.stats.fallbacks.size(), 1u);
  EXPECT_EQ(outcome.stats.fallbacks[0].next_engine, "openai");
  int answered = 0;
  for (const auto& arrival : baidu.fake.arrivals()) answered += arrival.outcome == "ok";
  EXPECT_EQ(answered, 4);
}

// After a hand-over each engine's account is billed what it was sent:
// Baidu the requests it answered, the chat engine the rest.
TEST(EngineFallbackTest, EachEngineIsBilledWhatItWasSent) {
  BaiduOnFake baidu(/*max_chars=*/300);
  for (int i = 0; i < 3; ++i) baidu.fake.add_fault(TieredFakeApi::Fault::of(TieredFakeApi::Fault::Kind::kNone));
  baidu.fake.add_api_error("54004", "Please recharge", 1000);
  test::FakeOpenAiApi chat("", kModel);
  ASSERT_TRUE(chat.start());
  OpenAiConfig config;
  config.base_url = chat.api_base_url();
  config.model = kModel;
  config.requests_per_minute = 6000;
  OpenAiBackend openai(config);

  RewriteOutcome outcome = rewrite_article(article_of(2000), {baidu.backend.get(), &openai}, quick_retries());
  ASSERT_TRUE(outcome.ok) << failure_of(outcome);
  long long answered_by_baidu = 0;
  for (const auto& arrival : baidu.fake.arrivals()) {
    if (arrival.outcome == "ok") answered_by_baidu += static_cast<long long>(arrival.chars);
  }
  ASSERT_GT(answered_by_baidu, 0);
  const std::vector<EngineBilling>& billed = outcome.stats.billed_per_engine;
  ASSERT_EQ(billed.size(), 2u);
  EXPECT_EQ(billed[0].engine, "baidu");
  EXPECT_EQ(billed[0].account, baidu_account_key(baidu.app_id));
  EXPECT_EQ(billed[0].chars, answered_by_baidu);
  EXPECT_EQ(billed[1].engine, "openai");
  EXPECT_EQ(billed[1].account, openai.account_key());
  EXPECT_GT(billed[1].chars, 0);
  EXPECT_EQ(billed[0].chars + billed[1].chars, outcome.stats.billed_chars);
  for (const EngineBilling& each : billed) EXPECT_EQ(each.account.find(kBaiduKey), std::string::npos);
}

// Youdao cannot be reached: its last try hands the article to Baidu.
TEST(EngineFallbackTest, UnreachableYoudaoHandsOverToBaiduAfterItsLastTry) {
  std::string closed_url;
  {
    test::FakeYoudaoApi gone(kYoudaoKey, kYoudaoSecret);
    ASSERT_TRUE(gone.start());
    closed_url = gone.url();
  }
  YoudaoConfig config;
  config.url = closed_url;
  config.app_key = kYoudaoKey;
  config.app_secret = kYoudaoSecret;
  config.requests_per_second = 50;
  YoudaoBackend youdao(config);
  BaiduOnFake baidu;

  RewriteOptions options = quick_retries();
  options.max_tries = 3;
  const std::string article = article_of(800);
  RewriteOutcome outcome = rewrite_article(article, {&youdao, baidu.backend.get()}, options);
  ASSERT_TRUE(outcome.ok) << failure_of(outcome);
  EXPECT_EQ(outcome.result, swapped(article));
  ASSERT_EQ(outcome.stats.fallbacks.size(), 1u);
  const EngineFallback& fallback = outcome.stats.fallbacks[0];
  EXPECT_EQ(fallback.failed_engine, "youdao");
  EXPECT_EQ(fallback.error_code, BackendReply::kLocalFailure);
  EXPECT_NE(fallback.error_msg.find("有道翻译"), std::string::npos) << fallback.error_msg;
  EXPECT_EQ(fallback.next_engine, "baidu");
  // The one request to Youdao was tried max_tries times.
  EXPECT_EQ(outcome.stats.retries, 2);
  EXPECT_EQ(baidu.fake.refused_for_rate(), 0);
}

// Tencent without keys: nothing is sent to it, Baidu does the rewrite, and
// the result says why Tencent was passed over.
TEST(EngineFallbackTest, AnEngineThatIsNotSetUpIsPassedOverAndSaidSo) {
  TencentBackend tencent{TencentConfig{}};
  BaiduOnFake baidu;
  const std::string article = article_of(600);
  RewriteOutcome outcome = rewrite_article(article, {&tencent, baidu.backend.get()}, quick_retries());
  ASSERT_TRUE(outcome.ok) << failure_of(outcome);
  EXPECT_EQ(outcome.result, swapped(article));
  ASSERT_EQ(outcome.stats.fallbacks.size(), 1u);
  const EngineFallback& fallback = outcome.stats.fallbacks[0];
  EXPECT_EQ(fallback.failed_engine, "tencent");
  EXPECT_EQ(fallback.error_msg, tencent.unusable_reason());
  EXPECT_EQ(fallback.next_engine, "baidu");
  EXPECT_EQ(outcome.stats.engines_used, (std::vector<std::string>{"baidu"}));
}

// A wrong Baidu key (54001) hands over to Youdao, passing over a Tencent
// that is not set up on the way; both hand-overs are said, in order.
TEST(EngineFallbackTest, AWrongBaiduKeyHandsOverToYoudao) {
  BaiduOnFake baidu(6000, "not-the-key");
  TencentBackend tencent{TencentConfig{}};
  test::FakeYoudaoApi youdao_fake(kYoudaoKey, kYoudaoSecret);
  ASSERT_TRUE(youdao_fake.start());
  YoudaoConfig config;
  config.url = youdao_fake.url();
  config.app_key = kYoudaoKey;
  config.app_secret = kYoudaoSecret;
  config.requests_per_second = 50;
  YoudaoBackend youdao(config);

  const std::string article = "我们的文章。\n\n\u3000\u3000非常好的第二段，有两句。\n";
  RewriteOutcome outcome = rewrite_article(article, {baidu.backend.get(), &tencent, &youdao}, quick_retries());
  ASSERT_TRUE(outcome.ok) << failure_of(outcome);
  EXPECT_EQ(outcome.result, swapped(article));
  ASSERT_EQ(outcome.stats.fallbacks.size(), 2u);
  EXPECT_EQ(outcome.stats.fallbacks[0].failed_engine, "baidu");
  EXPECT_EQ(outcome.stats.fallbacks[0].error_code, 54001);
  EXPECT_EQ(outcome.stats.fallbacks[0].next_engine, "youdao");
  EXPECT_EQ(outcome.stats.fallbacks[1].failed_engine, "tencent");
  EXPECT_EQ(outcome.stats.fallbacks[1].next_engine, "youdao");
  // Youdao travels the whole route: both legs.
  EXPECT_EQ(youdao_fake.request_count(), 2);
}

// Without a next engine the failure is the last engine's own, as before.
TEST(EngineFallbackTest, WhenEveryEngineFailsTheLastFailureIsReported) {
  BaiduOnFake baidu(6000, "not-the-key");
  TencentBackend tencent{TencentConfig{}};
  RewriteOutcome outcome = rewrite_article(article_of(200), {&tencent, baidu.backend.get()}, quick_retries());
  EXPECT_FALSE(outcome.ok);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->error_code, 54001);
  EXPECT_TRUE(outcome.result.empty());

  // Nothing set up at all: the first engine's reason, nothing sent.
  YoudaoBackend youdao{YoudaoConfig{}};
  outcome = rewrite_article(article_of(200), {&tencent, &youdao}, {});
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->error_msg, tencent.unusable_reason());
  EXPECT_TRUE(outcome.stats.fallbacks.empty());
}

}  // namespace
}  // namespace yz
