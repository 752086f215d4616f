// What every back-end does with a server that does not answer as a service
// should: a cancel, a silent server, a refused connection, a redirect, an
// oversized answer. Driven through the Youdao back-end; the exchange is
// shared by all three.
#include "translate/service_exchange.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/fake_youdao_api.h"
#include "translate/service_backend.h"
#include "translate/youdao_backend.h"

namespace yz {
namespace {

// Key and secret match every fake built in this file, so only the URL differs between tests.
YoudaoConfig config_for(const std::string& url) {
  YoudaoConfig c;
  c.url = url;
  c.app_key = "key";
  c.app_secret = "secret";
  return c;
}

TEST(ServiceExchange, ACancelStopsAWaitingRequest) {
  test::FakeYoudaoApi fake("key", "secret");
  ASSERT_TRUE(fake.start());
  fake.never_answer();
  std::atomic<bool> cancel{false};
  // Waits until the fake holds the request (at most 4000 × 5 ms = 20 s) before setting the flag,
  // so the cancel hits a request already in flight rather than one never sent.
  std::thread canceller([&] {
    for (int i = 0; i < 4000 && fake.request_count() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel = true;
  });
  CallOptions options;
  options.cancel = &cancel;
  options.timeout = std::chrono::seconds(20);  // far beyond the test's own wait
  const BackendReply reply = YoudaoBackend(config_for(fake.url())).translate({"你好"}, "zh", "en", options);
  // Joined before the checks, because the thread refers to cancel and fake by reference and must
  // finish before they go.
  canceller.join();
  // Without the cancel taking effect, the reply would be the timeout's kRetry.
  EXPECT_EQ(reply.status, ReplyStatus::kCancelled);
  // A flag set before the call sends nothing.
  const int sent = fake.request_count();
  EXPECT_EQ(YoudaoBackend(config_for(fake.url())).translate({"你好"}, "zh", "en", options).status,
            ReplyStatus::kCancelled);
  // cancel is still true here, so the second call must return kCancelled without sending anything;
  // an unchanged request_count shows that.
  EXPECT_EQ(fake.request_count(), sent);
}

TEST(ServiceExchange, ASilentServerRunsIntoTheDeadlineAndIsRetried) {
  test::FakeYoudaoApi fake("key", "secret");
  ASSERT_TRUE(fake.start());
  fake.never_answer();
  CallOptions options;
  // A 300 ms timeout against a server that never answers. The call must end as a retry with a
  // no-answer message, not hang.
  options.timeout = std::chrono::milliseconds(300);
  const BackendReply reply = YoudaoBackend(config_for(fake.url())).translate({"你好"}, "zh", "en", options);
  EXPECT_EQ(reply.status, ReplyStatus::kRetry);
  EXPECT_NE(reply.error_msg.find("没有应答"), std::string::npos) << reply.error_msg;
}

TEST(ServiceExchange, ARefusedConnectionIsRetried) {
  int port;
  {
    // Started only to claim a free port. It is destroyed at the end of the block, so nothing
    // listens there when the backend connects.
    test::FakeYoudaoApi gone("key", "secret");
    ASSERT_TRUE(gone.start());
    port = gone.port();
  }
  const BackendReply reply = YoudaoBackend(config_for("http://127.0.0.1:" + std::to_string(port) + "/api"))
                                 .translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kRetry);
  // kLocalFailure marks a failure with no HTTP status, here the refused connect.
  EXPECT_EQ(reply.error_code, BackendReply::kLocalFailure);
}

TEST(ServiceExchange, ARedirectIsNotFollowed) {
  test::FakeYoudaoApi elsewhere("key", "secret");
  test::FakeYoudaoApi fake("key", "secret");
  ASSERT_TRUE(elsewhere.start());
  ASSERT_TRUE(fake.start());
  test::LoopbackService::Answer moved;
  moved.status = 307;
  // The 307 points at a second live fake. Following it would raise elsewhere.request_count above
  // 0.
  moved.headers = {{"Location", elsewhere.url()}};
  fake.answer_with(moved);
  const BackendReply reply = YoudaoBackend(config_for(fake.url())).translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  // The redirect status itself becomes the error code, and the reply is fatal.
  EXPECT_EQ(reply.error_code, 307);
  EXPECT_EQ(elsewhere.request_count(), 0);
}

TEST(ServiceExchange, AnAnswerOverTheCapIsRefused) {
  test::FakeYoudaoApi fake("key", "secret");
  ASSERT_TRUE(fake.start());
  test::LoopbackService::Answer huge;
  // The body is a well-formed success answer with one translation of kMaxAnswerBytes + 1024
  // characters, so only its size can cause the refusal.
  huge.body = R"({"errorCode":"0","translation":[")" + std::string(kMaxAnswerBytes + 1024, 'a') + "\"]}";
  fake.answer_with(huge);
  const BackendReply reply = YoudaoBackend(config_for(fake.url())).translate({"你好"}, "zh", "en", {});
  EXPECT_EQ(reply.status, ReplyStatus::kFatal);
  EXPECT_NE(reply.error_msg.find("过大"), std::string::npos) << reply.error_msg;
}

TEST(ServiceExchange, LinesAreSplitAndFolded) {
  // With drop_blank set, CRLF splits like LF and a line of only spaces disappears. With it
  // cleared, the empty middle line stays as "".
  EXPECT_EQ(split_lines("a\r\nb\n\n \nc", /*drop_blank=*/true), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(split_lines("a\n\nb", /*drop_blank=*/false), (std::vector<std::string>{"a", "", "b"}));
  // A line made only of the escaped bytes also counts as blank and is dropped.
  EXPECT_EQ(split_lines("甲\n\xE3\x80\x80\n乙", true), (std::vector<std::string>{"甲", "乙"}));
  // The only space in the result falls between "Hello," and "world". "world", "你好" and "世界" are
  // joined with nothing between them.
  EXPECT_EQ(fold_lines({"Hello,", "world", "你好", "世界"}), "Hello, world你好世界");
}

}  // namespace
}  // namespace yz
