// TencentBackend against a loopback fake that recomputes the TC3 signature
// from the request as received, the way the service does.
#include "translate/tencent_backend.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_tencent_api.h"

namespace yz {
namespace {

// The fake holds the same pair and recomputes the signature, so a request signed with any other
// key is refused.
constexpr char kId[] = "AKIDfakeSecretId0123456789";
constexpr char kKey[] = "fakeSecretKeyOfTencent0123456789";

class TencentBackendTest : public ::testing::Test {
 protected:
  // Every test gets a running fake. ASSERT stops the test if the port cannot be opened.
  void SetUp() override { ASSERT_TRUE(fake_.start()); }

  TencentConfig config() const {
    TencentConfig c;
    c.url = fake_.url();
    c.secret_id = kId;
    c.secret_key = kKey;
    c.region = "ap-shanghai";
    return c;
  }

  // Built with the same id and key that config() puts in each TencentConfig.
  test::FakeTencentApi fake_{kId, kKey};
};

TEST_F(TencentBackendTest, TranslatesEachLineWithASignatureTheServiceAccepts) {
  // The second line carries a quote and a backslash. They must survive JSON escaping for the
  // fake's EN<...> echo to match byte for byte.
  const std::vector<std::string> lines = {"我们的文章", "引号\"和反斜杠\\也要原样发送"};
  TencentBackend backend(config());
  const BackendReply reply = backend.translate(lines, "zh", "en", {});
  ASSERT_EQ(reply.status, ReplyStatus::kOk) << reply.error_msg;
  EXPECT_EQ(reply.lines, (std::vector<std::string>{"EN<" + lines[0] + ">", "EN<" + lines[1] + ">"}));
  const auto request = fake_.last_request();
  EXPECT_EQ(request.header("X-TC-Region"), "ap-shanghai");
  // Host must carry the port as well, matching the address the fake listens on.
  EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(fake_.port()));
  // No header value and not the body may contain the secret key text. The key is used only to
  // compute the signature.
  for (const auto& [name, value] : request.headers) {
    EXPECT_EQ(value.find(kKey), std::string::npos) << name;
  }
  EXPECT_EQ(request.body.find(kKey), std::string::npos);
}

TEST_F(TencentBackendTest, MapsTheProgramsLanguageCodesToTheServices) {
  TencentBackend backend(config());
  // The fake's prefix shows the target code it received: JA for the program's jp and ZH-TW for
  // cht.
  EXPECT_EQ(backend.translate({"你好"}, "zh", "jp", {}).lines, std::vector<std::string>{"JA<你好>"});
  EXPECT_EQ(backend.translate({"你好"}, "zh", "cht", {}).lines, std::vector<std::string>{"ZH-TW<你好>"});
  const int sent = fake_.request_count();
  // "swe" has no mapping, so the call is fatal before sending, and the request count stays the
  // same.
  EXPECT_EQ(backend.translate({"你好"}, "zh", "swe", {}).status, ReplyStatus::kFatal);
  EXPECT_EQ(fake_.request_count(), sent);
}

TEST_F(TencentBackendTest, AWrongKeyOrIdIsFatalWithAdvice) {
  TencentConfig wrong_key = config();
  wrong_key.secret_key = "anotherSecretKey";
  // The fake reports a wrong key as AuthFailure.SignatureFailure. The code must stay in error_msg,
  // and the advice must point at SecretKey.
  BackendReply reply = TencentBackend(wrong_key).translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  EXPECT_NE(reply.error_msg.find("AuthFailure.SignatureFailure"), std::string::npos);
  EXPECT_NE(reply.advice.find("SecretKey"), std::string::npos);

  TencentConfig wrong_id = config();
  wrong_id.secret_id = "AKIDsomeoneElse";
  // A wrong id must likewise be fatal, with advice pointing at SecretId instead.
  reply = TencentBackend(wrong_id).translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  EXPECT_NE(reply.advice.find("SecretId"), std::string::npos);
}

TEST_F(TencentBackendTest, ErrorCodesBecomeTheDocumentedReplyKinds) {
  TencentBackend backend(config());
  const struct {
    const char* code;
    ReplyStatus status;
    bool rate_limited;
  } cases[] = {
      {"RequestLimitExceeded", ReplyStatus::kRetry, true},
      {"LimitExceeded.LimitedAccessFrequency", ReplyStatus::kRetry, true},
      {"InternalError.BackendTimeout", ReplyStatus::kRetry, false},
      {"UnsupportedOperation.TextTooLong", ReplyStatus::kSplit, false},
      {"FailedOperation.NoFreeAmount", ReplyStatus::kFatal, false},
      {"FailedOperation.ServiceIsolate", ReplyStatus::kFatal, false},
      {"FailedOperation.UserNotRegistered", ReplyStatus::kFatal, false},
      {"AuthFailure.SignatureExpire", ReplyStatus::kFatal, false},
      {"UnsupportedOperation.UnsupportedLanguage", ReplyStatus::kFatal, false},
      {"SomethingNew", ReplyStatus::kFatal, false},
  };
  // Rate limits are retried and flagged, a backend timeout is retried without the flag, and text
  // too long is split. Every other code, including the unknown SomethingNew, is fatal. Each retry
  // must carry a positive wait and each fatal reply some advice.
  for (const auto& c : cases) {
    fake_.answer_error(c.code, "message");
    const BackendReply reply = backend.translate({"你好"}, "zh", "en", {});
    EXPECT_EQ(reply.status, c.status) << c.code;
    EXPECT_EQ(reply.rate_limited, c.rate_limited) << c.code;
    EXPECT_NE(reply.error_msg.find(c.code), std::string::npos) << reply.error_msg;
    if (reply.status == ReplyStatus::kRetry) EXPECT_GT(reply.wait_ms, 0) << c.code;
    if (reply.status == ReplyStatus::kFatal) EXPECT_FALSE(reply.advice.empty()) << c.code;
  }
}

TEST_F(TencentBackendTest, ABatchThatDoesNotLineUpIsSplit) {
  test::LoopbackService::Answer joined;
  joined.body = R"({"Response":{"TargetText":"one line","Source":"zh","Target":"en","RequestId":"x"}})";
  fake_.answer_with(joined);
  // One TargetText for two lines sent cannot be matched line by line, so the batch is split rather
  // than resent as it is.
  EXPECT_EQ(TencentBackend(config()).translate({"第一行", "第二行"}, "zh", "en", {}).status, ReplyStatus::kSplit);
}

TEST_F(TencentBackendTest, AServerErrorStatusIsRetried) {
  test::LoopbackService::Answer busy;
  busy.status = 502;
  busy.body = "<html>Bad Gateway</html>";
  busy.content_type = "text/html";
  fake_.answer_with(busy);
  // The 502 has an HTML body, not JSON. The status alone decides kRetry, with error_code 502 and a
  // positive wait.
  const BackendReply reply = TencentBackend(config()).translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kRetry);
  EXPECT_EQ(reply.error_code, 502);
  EXPECT_GT(reply.wait_ms, 0);
}

TEST_F(TencentBackendTest, ALineBreakInASettingCannotAddAHeader) {
  TencentConfig c = config();
  c.region = "ap-beijing\r\nX-Injected: 1";
  // The CR LF in the region would start a new header line. The backend must refuse before
  // connecting, so the fake sees zero requests.
  const BackendReply reply = TencentBackend(c).translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  EXPECT_EQ(fake_.request_count(), 0);
}

}  // namespace
}  // namespace yz
