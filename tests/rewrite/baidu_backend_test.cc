// BaiduBackend on the wire: what every request to the endpoint carries.
#include "rewrite/baidu_backend.h"

#include <gtest/gtest.h>

#include "http/http_request.h"
#include "tests/support/fake_translate_api.h"

namespace yz {
namespace {

// The service sees the same client whichever path a text takes: the
// engine's requests carry the headers the window's HttpRequest sends.
TEST(BaiduBackendTest, EveryRequestCarriesTheClientsUserAgentAndLanguage) {
  FakeTranslateApi fake("20260101000001", "baidu-secret");
  ASSERT_TRUE(fake.start());
  BaiduAccount account;
  account.endpoint = fake.endpoint_url();
  account.app_id = "20260101000001";
  account.secret_key = "baidu-secret";
  BaiduBackend backend(account);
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
  BaiduAccount account;
  account.endpoint = fake.endpoint_url();
  account.app_id = "20260101000001";
  account.secret_key = "baidu-secret";
  BaiduBackend backend(account);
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

}  // namespace
}  // namespace yz
