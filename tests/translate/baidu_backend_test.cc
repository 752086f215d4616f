// BaiduBackend on the wire: what every request to the endpoint carries.
#include "translate/baidu_backend.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "http/http_request.h"
#include "tests/support/fake_translate_api.h"

namespace yz {
namespace {

BaiduAccount account_for(const FakeTranslateApi& fake) {
  BaiduAccount account;
  account.endpoint = fake.endpoint_url();
  account.app_id = "20260101000001";
  account.secret_key = "baidu-secret";
  return account;
}

// The service sees the same client whichever path a text takes: the
// engine's requests carry the headers the window's HttpRequest sends.
TEST(BaiduBackendTest, EveryRequestCarriesTheClientsUserAgentAndLanguage) {
  FakeTranslateApi fake("20260101000001", "baidu-secret");
  ASSERT_TRUE(fake.start());
  BaiduBackend backend(account_for(fake));
  for (const char* to : {"en", "zh"}) {
    const BackendReply reply = backend.translate({"我们的文章", "第二行"}, "zh", to, {});
    ASSERT_EQ(reply.status, ReplyStatus::kOk) << reply.error_msg;
    const FakeTranslateApi::Request request = fake.last_request();
    EXPECT_EQ(request.header("User-Agent"), kDefaultUserAgent);
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)");
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  }
  EXPECT_EQ(fake.request_count(), 2);
}

// 54003 and 54005 are refusals for rate: the engine waits what the service
// asks and widens its margin; the other passing faults ask for no wait of
// their own.
TEST(BaiduBackendTest, RefusalsForRateSayHowLongToWait) {
  FakeTranslateApi fake("20260101000001", "baidu-secret");
  ASSERT_TRUE(fake.start());
  BaiduBackend backend(account_for(fake));
  const struct {
    const char* code;
    bool rate_limited;
    int least_wait_ms;
  } cases[] = {{"54003", true, 1000}, {"54005", true, 3000}, {"52001", false, 0}, {"52002", false, 0}};
  for (const auto& c : cases) {
    fake.answer_error(c.code, "REFUSED");
    const BackendReply reply = backend.translate({"文章"}, "zh", "en", {});
    EXPECT_EQ(reply.status, ReplyStatus::kRetry) << c.code;
    EXPECT_EQ(reply.rate_limited, c.rate_limited) << c.code;
    EXPECT_GE(reply.wait_ms, c.least_wait_ms) << c.code;
  }
}

// Answers that are not a translation keep the window's wording (the error
// lines it has always shown) and are sorted into faults that pass and ones
// that do not.
TEST(BaiduBackendTest, AnswersThatAreNoTranslationKeepTheWindowsWording) {
  FakeTranslateApi fake("20260101000001", "baidu-secret");
  ASSERT_TRUE(fake.start());
  const BaiduBackend backend(account_for(fake));
  const struct {
    const char* what;
    std::function<void()> answer;
    ReplyStatus status;
    std::int64_t code;
    std::string message;
  } cases[] = {
      {"a server error", [&] { fake.answer_status(500); }, ReplyStatus::kRetry, -1, "Http.GetStatus() = 500"},
      {"a wrong endpoint", [&] { fake.answer_status(404); }, ReplyStatus::kFatal, -1, "Http.GetStatus() = 404"},
      {"not JSON", [&] { fake.answer_not_json(); }, ReplyStatus::kRetry, -1, "返回Json解析错误"},
      {"no trans_result", [&] { fake.answer_without_trans_result(); }, ReplyStatus::kRetry, -1,
       "返回Json格式错误: trans_result"},
      {"a line missing", [&] { fake.answer_one_line_short(); }, ReplyStatus::kRetry, -1,
       "返回结果行数不符: 发送 2 行，收到 1 行"},
      {"a wrong key", [&] { fake.answer_error("54001", "Invalid Sign"); }, ReplyStatus::kFatal, 54001, "Invalid Sign"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.answer();
    const BackendReply reply = backend.translate({"第一行", "第二行"}, "zh", "en", {});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.error_code, c.code);
    EXPECT_EQ(reply.error_msg, c.message);
    EXPECT_FALSE(reply.advice.empty());
    EXPECT_TRUE(reply.lines.empty());
  }
  // The success code reads like no code at all.
  fake.answer_with_success_code();
  const BackendReply reply = backend.translate({"第一行", "第二行"}, "zh", "en", {});
  ASSERT_EQ(reply.status, ReplyStatus::kOk) << reply.error_msg;
  EXPECT_EQ(reply.lines, (std::vector<std::string>{FakeTranslateApi::translate_line("en", "第一行"),
                                                   FakeTranslateApi::translate_line("en", "第二行")}));
}

TEST(BaiduBackendTest, ARefusedConnectionIsRetriedWithItsCause) {
  BaiduAccount account;
  {
    FakeTranslateApi gone("20260101000001", "baidu-secret");
    ASSERT_TRUE(gone.start());
    account = account_for(gone);
  }
  const BackendReply reply = BaiduBackend(account).translate({"文章"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kRetry);
  EXPECT_EQ(reply.error_code, -1);
  EXPECT_EQ(reply.error_msg, "Http.GetStatus() = 0");
  EXPECT_EQ(reply.advice.rfind("连接被拒绝", 0), 0u) << reply.advice;
}

// A key of blanks alone is no key: the back-end says which is missing, in
// the words the window uses, and sends nothing.
TEST(BaiduBackendTest, KeysOfBlanksAloneAreMissingAndNothingIsSent) {
  FakeTranslateApi fake("20260101000001", "baidu-secret");
  ASSERT_TRUE(fake.start());
  BaiduAccount account = account_for(fake);
  account.secret_key = " \t";
  const BaiduBackend backend(account);
  EXPECT_EQ(backend.unusable_reason(), "尚未填写密钥");
  const BackendReply reply = backend.translate({"文章"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  EXPECT_EQ(reply.error_msg, "尚未填写密钥");
  EXPECT_EQ(fake.request_count(), 0);
}

}  // namespace
}  // namespace yz
