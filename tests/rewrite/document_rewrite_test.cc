// The article pipeline with markup, against a local server: what the
// service gives back goes through restoring and the splice.
#include "rewrite/document_rewrite.h"

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fake_translate_api.h"
#include "translate/baidu_backend.h"

namespace yz {
namespace {

constexpr char kKey[] = "document-secret";

// Each test its own AppID: the process keeps one rate limiter per account.
std::string fresh_app_id() {
  static std::atomic<int> next{1};
  return "2027" + std::to_string(100000 + next++);
}

TEST(DocumentRewriteTest, EachPieceGoesWhereTheServiceLeftItsPlaceholder) {
  // The block "甲 `乙` 丙" is sent as "甲 [YZ1] 丙". A service that moves the
  // placeholder and writes the code span out itself where it was (or keeps
  // the placeholder and writes a copy elsewhere) leaves two copies of it;
  // the one at the placeholder is the markup, the other its words, escaped.
  struct Case {
    const char* answer;  // both legs
    const char* output;
  };
  const Case cases[] = {
      {"[YZ1]甲 `乙` 丙", "`乙`甲 \\`乙\\` 丙\n"},
      {"`乙`甲 [YZ1] 丙", "\\`乙\\`甲 `乙` 丙\n"},
  };
  for (const Case& c : cases) {
    const std::string app_id = fresh_app_id();
    FakeTranslateApi api(app_id, kKey);
    ASSERT_TRUE(api.start());
    api.answer_raw(200, std::string(R"({"from":"zh","to":"en","trans_result":[{"src":"x","dst":)") +
                            FakeTranslateApi::json_quote(c.answer) + "}]}");
    BaiduAccount account;
    account.endpoint = api.endpoint_url();
    account.app_id = app_id;
    account.secret_key = kKey;
    const BaiduBackend backend(account);
    DocumentRequest request;
    request.article = "甲 `乙` 丙\n";
    request.format = ArticleFormat::kMarkdown;
    const DocumentReport report = rewrite_document(request, {&backend}, RewriteOptions{});
    ASSERT_TRUE(report.outcome.ok) << c.answer << ": "
                                   << (report.outcome.failure ? report.outcome.failure->error_msg : "");
    EXPECT_EQ(report.outcome.result, c.output) << c.answer;
    EXPECT_EQ(report.text_blocks_kept, 0u) << c.answer;
  }
}

}  // namespace
}  // namespace yz
