/*
 * Drives send_engine_test_request against local fake services: each test starts a fake, points a
 * backend's configuration at the fake's URL, and checks the ok flag and the one-line message. The
 * YoudaoBackend cases fix the app key at "app", so only the secret decides whether the fake's
 * signature check passes. The fake also counts requests, which lets the empty-secret case show
 * that unusable settings are refused before anything is sent. The OpenAiBackend case scripts the
 * reply "您好\n" and expects the message without the trailing line break.
 */
#include "translate/engine_test_request.h"

#include <gtest/gtest.h>

#include "tests/support/fake_openai_api.h"
#include "tests/support/fake_youdao_api.h"
#include "translate/openai_backend.h"
#include "translate/youdao_backend.h"

namespace yz {
namespace {

// The secret is taken by value and moved in. The fakes here accept only "secret-value", so any
// other secret makes the request fail its signature check.
YoudaoConfig youdao_config(const test::FakeYoudaoApi& fake, std::string secret) {
  YoudaoConfig c;
  c.url = fake.url();
  c.app_key = "app";
  c.app_secret = std::move(secret);
  return c;
}

TEST(EngineTestRequest, SuccessShowsTheTranslation) {
  test::FakeYoudaoApi fake("app", "secret-value");
  ASSERT_TRUE(fake.start());
  const EngineTestResult result = send_engine_test_request(YoudaoBackend(youdao_config(fake, "secret-value")));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "测试成功：你好 → EN<你好>");
  EXPECT_EQ(fake.last_request().field("q"), "你好");
}

TEST(EngineTestRequest, FailureIsExplainedOnOneLineWithoutTheSecret) {
  test::FakeYoudaoApi fake("app", "secret-value");
  ASSERT_TRUE(fake.start());
  const EngineTestResult result = send_engine_test_request(YoudaoBackend(youdao_config(fake, "wrong-secret-value")));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "测试失败：签名检验失败。检查应用ID和应用密钥是否正确，有无多余空格");
  EXPECT_EQ(result.message.find("wrong-secret-value"), std::string::npos);
}

TEST(EngineTestRequest, UnusableSettingsAreNamedWithoutARequest) {
  test::FakeYoudaoApi fake("app", "secret-value");
  ASSERT_TRUE(fake.start());
  const EngineTestResult result = send_engine_test_request(YoudaoBackend(youdao_config(fake, "")));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "无法测试：未填写有道翻译的应用ID或应用密钥");
  EXPECT_EQ(fake.request_count(), 0);
}

TEST(EngineTestRequest, ARewritingEngineIsAskedToRewriteChinese) {
  test::FakeOpenAiApi fake("", "m");
  ASSERT_TRUE(fake.start());
  OpenAiConfig c;
  c.base_url = fake.api_base_url();
  c.model = "m";
  fake.answer_content("您好\n", "stop");
  const EngineTestResult result = send_engine_test_request(OpenAiBackend(c));
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "测试成功：你好 → 您好");
}

}  // namespace
}  // namespace yz
