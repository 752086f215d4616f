// OpenAiBackend against a loopback chat-completions fake.
#include "translate/openai_backend.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_openai_api.h"
#include "tests/support/json_fields.h"

namespace yz {
namespace {

// The same model name goes to each fake and into every config built by config_for, so the backend
// and the fake agree on it in every test.
constexpr char kModel[] = "qwen2.5:7b";

// Points the config at the fake's base URL. The default empty key stands for a server that takes
// no Authorization header, which the first test checks.
OpenAiConfig config_for(const test::FakeOpenAiApi& fake, std::string key = {}) {
  OpenAiConfig c;
  c.base_url = fake.api_base_url();
  c.model = kModel;
  c.api_key = std::move(key);
  return c;
}

TEST(OpenAiBackend, ALocalServerRewritesEachLineWithoutAKey) {
  // An empty expected key on the fake pairs with the keyless config from config_for.
  test::FakeOpenAiApi fake("", kModel);
  ASSERT_TRUE(fake.start());
  OpenAiBackend backend(config_for(fake));
  EXPECT_TRUE(backend.rewrites_directly());
  CallOptions options;
  // Strength 3 maps to temperature 1.0, so the body below must carry the literal 1.0 (see
  // TemperatureFollowsTheStrength).
  options.strength = 3;
  const BackendReply reply = backend.translate({"我们的文章非常好", "今天很热"}, "zh", "zh", options);
  ASSERT_EQ(reply.status, ReplyStatus::kOk) << reply.error_msg;
  EXPECT_EQ(reply.lines, (std::vector<std::string>{"咱们的文稿十分好", "今天挺热"}));
  const auto request = fake.last_request();
  EXPECT_EQ(request.header("Authorization"), "");
  EXPECT_EQ(test::json_literal_at(request.body, "temperature"), "1.0");
  EXPECT_EQ(test::json_string_at(request.body, "messages[0].role"), "system");
  EXPECT_EQ(test::json_string_at(request.body, "messages[0].content"), std::string(kRewriteSystemPrompt));
  // Both input lines go out in a single user message, joined by one newline. The reply's lines map
  // back to them one for one.
  EXPECT_EQ(test::json_string_at(request.body, "messages[1].content"), "我们的文章非常好\n今天很热");
}

TEST(OpenAiBackend, TemperatureFollowsTheStrength) {
  // Out-of-range strengths are clamped: 0 gets the same 0.3 as 1, and 9 the same 1.0 as 3.
  EXPECT_DOUBLE_EQ(temperature_for_strength(1), 0.3);
  EXPECT_DOUBLE_EQ(temperature_for_strength(2), 0.7);
  EXPECT_DOUBLE_EQ(temperature_for_strength(3), 1.0);
  EXPECT_DOUBLE_EQ(temperature_for_strength(0), 0.3);
  EXPECT_DOUBLE_EQ(temperature_for_strength(9), 1.0);
}

TEST(OpenAiBackend, TheKeyGoesAsBearerAndAWrongOneIsFatal) {
  test::FakeOpenAiApi fake("sk-right-key", kModel);
  ASSERT_TRUE(fake.start());
  // A fresh backend for each call. With the key the fake expects, the request must carry it as
  // "Bearer " plus the key.
  BackendReply reply = OpenAiBackend(config_for(fake, "sk-right-key")).translate({"你好"}, "zh", "zh", {});
  EXPECT_EQ(reply.status, ReplyStatus::kOk) << reply.error_msg;
  EXPECT_EQ(fake.last_request().header("Authorization"), "Bearer sk-right-key");

  // The fake answers a wrong key with 401. The reply must be fatal, its advice must mention the
  // API Key, and error_msg must not repeat the wrong key.
  reply = OpenAiBackend(config_for(fake, "sk-wrong-key")).translate({"你好"}, "zh", "zh", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  EXPECT_EQ(reply.error_code, 401);
  EXPECT_NE(reply.advice.find("API Key"), std::string::npos);
  EXPECT_EQ(reply.error_msg.find("sk-wrong-key"), std::string::npos);
}

TEST(OpenAiBackend, AnswersThatCannotBeUsedAreSplitOrRetried) {
  test::FakeOpenAiApi fake("", kModel);
  ASSERT_TRUE(fake.start());
  OpenAiBackend backend(config_for(fake));
  // Cut by the length limit: the chunk is retried smaller.
  fake.answer_content("咱们的文稿", "length");
  // The second argument to answer_content is the finish reason the fake reports. With "length",
  // the partial text is not used.
  EXPECT_EQ(backend.translate({"我们的文章", "第二行"}, "zh", "zh", {}).status, ReplyStatus::kSplit);
  // One line back for two sent: retried as it is.
  fake.answer_content("合成了一行", "stop");
  const BackendReply mismatch = backend.translate({"第一行", "第二行"}, "zh", "zh", {});
  EXPECT_EQ(mismatch.status, ReplyStatus::kRetry);
  // error_msg names the line-count mismatch, so the caller can tell this retry from one caused by
  // a transport error.
  EXPECT_NE(mismatch.error_msg.find("行数不符"), std::string::npos);
  // Blank lines between the answer's lines are not lines of their own.
  fake.answer_content("第一句\n\n第二句\n", "stop");
  // The answer has one empty line inside and a trailing newline. Both are dropped, leaving exactly
  // two lines to match the two sent.
  EXPECT_EQ(backend.translate({"第一行", "第二行"}, "zh", "zh", {}).lines,
            (std::vector<std::string>{"第一句", "第二句"}));
}

TEST(OpenAiBackend, HttpErrorsBecomeReplyKinds) {
  test::FakeOpenAiApi fake("", kModel);
  ASSERT_TRUE(fake.start());
  OpenAiBackend backend(config_for(fake));
  // Builds an error JSON whose message and type are fixed, so only the code string and the HTTP
  // status can decide the reply kind.
  const auto error_body = [](const char* code) {
    return std::string(R"({"error":{"message":"m","type":"t","code":")") + code + "\"}}";
  };
  const struct {
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    ReplyStatus expected;
    int wait_ms;  // checked when not 0
  } cases[] = {
      {429, error_body("rate_limit_exceeded"), {{"Retry-After", "3"}}, ReplyStatus::kRetry, 3000},
      {429, error_body("insufficient_quota"), {}, ReplyStatus::kFatal, 0},
      {500, error_body("server_error"), {}, ReplyStatus::kRetry, 0},
      {503, "overloaded", {}, ReplyStatus::kRetry, 0},
      {400, error_body("context_length_exceeded"), {}, ReplyStatus::kSplit, 0},
      {400, error_body("invalid_request"), {}, ReplyStatus::kFatal, 0},
      {404, error_body("model_not_found"), {}, ReplyStatus::kFatal, 0},
  };
  // The same 429 maps two ways by error code: rate_limit_exceeded is retried after Retry-After 3
  // s, which gives wait_ms 3000, while insufficient_quota is fatal. Likewise a 400 with
  // context_length_exceeded asks for a split, but invalid_request is fatal.
  for (const auto& c : cases) {
    test::LoopbackService::Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    answer.headers = c.headers;
    fake.answer_with(answer);
    const BackendReply reply = backend.translate({"你好"}, "zh", "zh", {});
    EXPECT_EQ(reply.status, c.expected) << c.status << " " << c.body;
    // wait_ms is checked only for the Retry-After case. Other retries are left to choose their own
    // wait.
    if (c.wait_ms != 0) EXPECT_EQ(reply.wait_ms, c.wait_ms);
    // Only a 429 that is retried must be flagged rate_limited. A quota 429 is fatal and carries no
    // such check.
    if (c.status == 429 && c.expected == ReplyStatus::kRetry) EXPECT_TRUE(reply.rate_limited);
  }
}

// Each unusable setting must be caught before any request goes out. The request_count check at the
// end covers every case in this test.
TEST(OpenAiBackend, UnusableSettingsSendNothing) {
  test::FakeOpenAiApi fake("", kModel);
  ASSERT_TRUE(fake.start());
  OpenAiConfig no_model = config_for(fake);
  no_model.model.clear();
  // With the model cleared, the backend must report a reason and refuse the call as fatal.
  EXPECT_FALSE(OpenAiBackend(no_model).unusable_reason().empty());
  EXPECT_EQ(OpenAiBackend(no_model).translate({"你好"}, "zh", "zh", {}).status, ReplyStatus::kFatal);
  OpenAiConfig public_without_key;
  public_without_key.model = "gpt-4o-mini";
  // A config with only a model set, with no base URL from the fake and no key, must also report a
  // reason.
  EXPECT_FALSE(OpenAiBackend(public_without_key).unusable_reason().empty());
  // Translation between languages is not what this back-end does.
  EXPECT_EQ(OpenAiBackend(config_for(fake)).translate({"你好"}, "zh", "en", {}).status, ReplyStatus::kFatal);
  // Zero requests also covers the zh-to-en call, which is refused without contacting the server.
  EXPECT_EQ(fake.request_count(), 0);
}

}  // namespace
}  // namespace yz
