// YoudaoBackend against a loopback fake that checks the v3 sign the way the
// service does.
#include "translate/youdao_backend.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_youdao_api.h"

namespace yz {
namespace {

// Key and secret the fake is built with; config() passes the same key and, unless a test gives
// another, the same secret, so the fake accepts the backend's signs.
constexpr char kKey[] = "0a1b2c3d4e5f6789";
constexpr char kSecret[] = "S3ag5rSvZvcOcsoouXlq-pty";

class YoudaoBackendTest : public ::testing::Test {
 protected:
  // The fake must be listening before any test runs; a failed start ends the test at once, as
  // every request would otherwise go nowhere.
  void SetUp() override { ASSERT_TRUE(fake_.start()); }

  // Points the backend at the fake's URL; the secret parameter lets a test sign with a secret the
  // fake does not hold.
  YoudaoConfig config(std::string secret = kSecret) const {
    YoudaoConfig c;
    c.url = fake_.url();
    c.app_key = kKey;
    c.app_secret = std::move(secret);
    return c;
  }

  // The fake keeps the key and secret so that it can work out the expected sign of each request it
  // receives.
  test::FakeYoudaoApi fake_{kKey, kSecret};
};

TEST_F(YoudaoBackendTest, TranslatesEachLineWithASignTheServiceAccepts) {
  // The second line is longer than 20 UTF-16 units and holds a character
  // outside the BMP, so the sign's input is truncated and counted in units.
  const std::vector<std::string> lines = {"我们的文章",
                                          "这是一段超过二十个字符的中文句子，用来检验签名的截断规则😀是否正确。"};
  // Each test builds its own backend from a fresh config, so no state carries over between tests.
  YoudaoBackend backend(config());
  const BackendReply reply = backend.translate(lines, "zh", "en", {});
  ASSERT_EQ(reply.status, ReplyStatus::kOk) << reply.error_msg;
  // The fake answers each line as EN<line>, so this match shows that every line came back, in
  // order, with one translation per line.
  EXPECT_EQ(reply.lines, (std::vector<std::string>{"EN<" + lines[0] + ">", "EN<" + lines[1] + ">"}));
  const auto request = fake_.last_request();
  // The program's "zh" goes out as the service's "zh-CHS".
  EXPECT_EQ(request.field("from"), "zh-CHS");
  EXPECT_EQ(request.field("to"), "en");
  EXPECT_EQ(request.field("signType"), "v3");
  // The secret only ever travels inside the sign.
  EXPECT_EQ(request.body.find(kSecret), std::string::npos);
}

TEST_F(YoudaoBackendTest, MapsTheProgramsLanguageCodesToTheServices) {
  YoudaoBackend backend(config());
  const struct {
    const char* ours;
    const char* theirs;
  } cases[] = {{"jp", "ja"}, {"kor", "ko"}, {"fra", "fr"}, {"cht", "zh-CHT"}, {"swe", "sv"}};
  // One backend serves every case in turn; each request's "to" field is compared with the
  // service's code for that case.
  for (const auto& c : cases) {
    const BackendReply reply = backend.translate({"你好"}, "zh", c.ours, {});
    EXPECT_EQ(reply.status, ReplyStatus::kOk) << c.ours << ": " << reply.error_msg;
    EXPECT_EQ(fake_.last_request().field("to"), c.theirs);
  }
  // Classical Chinese has no Youdao code: refused before anything is sent.
  const int sent = fake_.request_count();
  EXPECT_EQ(backend.translate({"你好"}, "zh", "wyw", {}).status, ReplyStatus::kFatal);
  EXPECT_EQ(fake_.request_count(), sent);
}

TEST_F(YoudaoBackendTest, AWrongSecretIsFatalWithAdvice) {
  YoudaoBackend backend(config("not-the-secret"));
  const BackendReply reply = backend.translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  // The reply carries the service's numeric code for the rejected sign.
  EXPECT_EQ(reply.error_code, 202);
  EXPECT_NE(reply.advice.find("应用密钥"), std::string::npos) << reply.advice;
  // Neither the message nor the advice may repeat the secret that was configured.
  EXPECT_EQ(reply.error_msg.find("not-the-secret"), std::string::npos);
  EXPECT_EQ(reply.advice.find("not-the-secret"), std::string::npos);
}

TEST_F(YoudaoBackendTest, ErrorCodesBecomeTheDocumentedReplyKinds) {
  YoudaoBackend backend(config());
  const struct {
    const char* code;
    ReplyStatus status;
    bool rate_limited;
  } cases[] = {
      {"411", ReplyStatus::kRetry, true},  {"412", ReplyStatus::kRetry, true},  {"302", ReplyStatus::kRetry, false},
      {"103", ReplyStatus::kSplit, false}, {"401", ReplyStatus::kFatal, false}, {"108", ReplyStatus::kFatal, false},
      {"110", ReplyStatus::kFatal, false}, {"206", ReplyStatus::kFatal, false}, {"999", ReplyStatus::kFatal, false},
  };
  for (const auto& c : cases) {
    // The fake answers the next request with this error code instead of a translation.
    fake_.answer_error(c.code);
    const BackendReply reply = backend.translate({"你好"}, "zh", "en", {});
    EXPECT_EQ(reply.status, c.status) << c.code;
    EXPECT_EQ(reply.rate_limited, c.rate_limited) << c.code;
    // error_code holds the numeric value of the code string the service sent, for example "411"
    // becomes 411.
    EXPECT_EQ(reply.error_code, std::stoi(c.code));
    // A retry must carry a positive wait, and a fatal reply must carry advice for the user.
    if (reply.status == ReplyStatus::kRetry) EXPECT_GT(reply.wait_ms, 0) << c.code;
    if (reply.status == ReplyStatus::kFatal) EXPECT_FALSE(reply.advice.empty()) << c.code;
  }
}

TEST_F(YoudaoBackendTest, ABatchThatDoesNotLineUpIsSplit) {
  YoudaoBackend backend(config());
  test::LoopbackService::Answer joined;
  // Two lines are sent but one translation comes back, so the counts differ and the batch is
  // reported as kSplit.
  joined.body = R"({"errorCode":"0","translation":["one line for two"]})";
  fake_.answer_with(joined);
  EXPECT_EQ(backend.translate({"第一行", "第二行"}, "zh", "en", {}).status, ReplyStatus::kSplit);
  // A single line always lines up, even when the service breaks it.
  joined.body = R"({"errorCode":"0","translation":["half\nand half"]})";
  fake_.answer_with(joined);
  const BackendReply reply = backend.translate({"一行"}, "zh", "en", {});
  ASSERT_EQ(reply.status, ReplyStatus::kOk);
  // A break inside the translation of a single line is joined with a space: "half\nand half"
  // becomes "half and half".
  EXPECT_EQ(reply.lines, std::vector<std::string>{"half and half"});
}

TEST_F(YoudaoBackendTest, MissingKeysSendNothing) {
  YoudaoConfig c = config();
  // With an empty secret the backend reports a reason at once, translate fails fatally, and the
  // fake sees no request at all.
  c.app_secret.clear();
  YoudaoBackend backend(c);
  EXPECT_FALSE(backend.unusable_reason().empty());
  EXPECT_EQ(backend.translate({"你好"}, "zh", "en", {}).status, ReplyStatus::kFatal);
  EXPECT_EQ(fake_.request_count(), 0);
}

}  // namespace
}  // namespace yz
