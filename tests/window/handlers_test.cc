// The window's handlers on the model, against the local fake translation API
// and a local stand-in for the program's web service.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/engine_settings_file.h"
#include "core/history_store.h"
#include "core/quota.h"
#include "core/settings.h"
#include "core/ui_text.h"
#include "core/user_settings.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/fake_youdao_api.h"
#include "tests/support/tiered_fake_api.h"
#include "tests/window/window_test_support.h"
#include "text/code_page.h"
#include "translate/baidu_backend.h"
#include "window/controls.h"
#include "window/main_window.h"
#include "window/window_model.h"

namespace yz {
namespace {

using test::ManualTasks;
using test::RecordingClipboard;
using test::RecordingMessageBoxes;

// The keys FakeTranslateApi accepts. Tests that write other keys expect the API to refuse the
// request.
constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

// Builds key-file content in its compact spelling; several tests compare file bytes with it
// exactly.
std::string credentials_json(const std::string& app_id, const std::string& secret) {
  return "{\"AppID\":\"" + app_id + "\",\"SecretKey\":\"" + secret + "\"}";
}

class HandlersTest : public ::testing::Test {
 protected:
  // Every test gets a running API and a fresh config folder, and the settings point the window at
  // both before any start().
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    ASSERT_FALSE(dir_.path().empty());
    settings_.config_dir = dir_.path().string();
    settings_.translate_url = api_.endpoint_url();
  }

  std::filesystem::path credentials_path() const { return settings_.credentials_path(); }

  // Creates the window over the current settings and runs its start-up.
  void start() {
    // A new client and window on every call, sharing the same model, boxes and tasks. A second
    // start() therefore rereads the files the way a new launch would.
    client_ = std::make_shared<TranslateClient>(TranslateSettings{*settings_.translate_url});
    window_ = std::make_unique<MainWindow>(model_, client_, settings_, boxes_, clipboard_, tasks_);
    window_->on_created();
    tasks_.run_all();
  }
  // The key file is written before start(), so start-up loads the keys into the AppID and secret
  // boxes.
  void start_with_credentials(const std::string& app_id = kAppId, const std::string& secret = kSecret) {
    test::write_file(credentials_path(), credentials_json(app_id, secret));
    start();
  }

  std::string text(const char* control) const { return model_.text(control); }

  FakeTranslateApi api_{kAppId, kSecret};
  test::TempDir dir_;
  Settings settings_;
  std::shared_ptr<TranslateClient> client_;
  WindowModel model_;
  RecordingMessageBoxes boxes_;
  RecordingClipboard clipboard_;
  ManualTasks tasks_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(HandlersTest, RoundTripGivesOneLinePerParagraphAndTheCount) {
  start_with_credentials();
  model_.set_text(control::kArticle, gbk("我们的文章\r\n非常好\r\n很长"));
  window_->rewrite();

  // Busy while the rewrite is out: a second click starts nothing.
  EXPECT_FALSE(model_.enabled(control::kRewriteButton));
  EXPECT_FALSE(model_.enabled(control::kSettingsButton));
  EXPECT_TRUE(model_.enabled(control::kCancelButton));
  // A second rewrite while one is out must not queue another task, so exactly one is pending.
  window_->rewrite();
  EXPECT_EQ(tasks_.pending(), 1);

  // Both legs run in the one task: zh to en, then en to zh.
  ASSERT_TRUE(tasks_.run_next());
  EXPECT_EQ(api_.request_count(), 2);
  // The intermediate box ends every English line with "\r\n", the last one included. The request's
  // q field instead joins the lines with "\n" and has no break at the end.
  EXPECT_EQ(text(control::kIntermediate), gbk("EN<我们的文章>\r\nEN<非常好>\r\nEN<很长>\r\n"));
  EXPECT_EQ(api_.last_request().field("from"), "en");
  EXPECT_EQ(api_.last_request().field("to"), "zh");
  EXPECT_EQ(api_.last_request().field("q"), "EN<我们的文章>\nEN<非常好>\nEN<很长>");
  // The article's layout: no line break after the last line.
  EXPECT_EQ(text(control::kResult), gbk("咱们的文稿\r\n十分好\r\n挺长"));
  // 10 + 6 + 4 bytes of text and two line breaks: 24 bytes.
  EXPECT_EQ(text(control::kCountLabel), gbk("伪原创：12字"));
  // Once the task has finished, the busy state is undone: rewrite and settings are enabled again,
  // cancel is disabled, and no task is left.
  EXPECT_TRUE(model_.enabled(control::kRewriteButton));
  EXPECT_TRUE(model_.enabled(control::kSettingsButton));
  EXPECT_FALSE(model_.enabled(control::kCancelButton));
  EXPECT_FALSE(window_->last_failure().has_value());
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(tasks_.pending(), 0);
  // last_stats counts one request per leg for this short article.
  EXPECT_EQ(window_->last_stats().requests, 2);
}

TEST_F(HandlersTest, RewriteWithoutKeysSendsNothingAndPointsAtTheSettingsButton) {
  start();
  // No key file exists, so this start counts as a first start without keys.
  EXPECT_TRUE(window_->first_start_without_keys());
  int asked = 0;
  window_->set_keys_needed_callback([&] { ++asked; });
  model_.set_text(control::kArticle, gbk("你好"));

  struct Case {
    const char* app_id;
    const char* secret;
    const char* missing;
  };
  // Each case leaves one or both boxes empty. The box must open by naming exactly what is missing
  // and must point at the settings button.
  const Case cases[] = {{"", "", "AppID 和密钥"}, {kAppId, "", "密钥"}, {"", kSecret, "AppID"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    boxes_.shown.clear();
    asked = 0;
    model_.set_text(control::kAppId, c.app_id);
    model_.set_text(control::kSecretKey, c.secret);
    window_->rewrite();
    EXPECT_EQ(tasks_.pending(), 0);
    EXPECT_EQ(api_.request_count(), 0);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    const std::string box = gbk_to_utf8(boxes_.shown[0].text);
    // A prefix check: the box text must begin with this sentence.
    EXPECT_EQ(box.rfind(std::string("尚未填写 ") + c.missing + "，无法改写。", 0), 0u) << box;
    EXPECT_NE(box.find("“设置”按钮"), std::string::npos) << box;
    // The dialog opens after the box, once.
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(window_->last_failure().has_value());
    // The code -1 marks a failure found before anything was sent.
    EXPECT_EQ(window_->last_failure()->error_code, -1);
    EXPECT_TRUE(model_.enabled(control::kRewriteButton));
    EXPECT_TRUE(model_.enabled(control::kSettingsButton));
  }

  // Keys entered: the rewrite goes out, and the next start is no first one.
  asked = 0;
  // set_credentials saves the keys. The rewrite then goes out without asking for them, and the
  // following start() finds the file, so it is no longer a first start.
  window_->set_credentials(kAppId, kSecret);
  window_->rewrite();
  tasks_.run_all();
  EXPECT_EQ(text(control::kResult), gbk("你好"));
  EXPECT_EQ(asked, 0);
  start();
  EXPECT_FALSE(window_->first_start_without_keys());
}

TEST_F(HandlersTest, RequestWithoutAnAnswerShowsItsCauseInTheBox) {
  // A port where nothing listens: the connection is refused.
  const std::string base = test::unreachable_base_url();
  // Drops the last four characters of the unreachable base URL and appends the API path, so the
  // address stays one where nothing listens.
  settings_.translate_url = base.substr(0, base.size() - 4) + "api/trans/vip/translate";
  // A single try makes the refusal reach the box without retries.
  settings_.max_tries = 1;
  start_with_credentials();
  model_.set_text(control::kArticle, gbk("你好"));
  window_->rewrite();
  tasks_.run_all();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  const std::string box = boxes_.shown[0].text;
  // The box opens with the code line, the status line, a blank line, and then the cause. The cause
  // also names the address, which is checked below.
  const std::string lines = gbk("错误代码: -1\r\n错误信息: Http.GetStatus() = 0\r\n\r\n连接被拒绝：");
  EXPECT_EQ(box.substr(0, lines.size()), lines) << gbk_to_utf8(box);
  EXPECT_NE(box.find("127.0.0.1"), std::string::npos) << gbk_to_utf8(box);
}

TEST_F(HandlersTest, CountIsHalfTheGbkByteLength) {
  struct Case {
    const char* article;
    const char* label;
  };
  const Case cases[] = {
      {"你好\r\n", "伪原创：3字"},   // 你好 and a line break: 6 bytes
      {"abc\r\n", "伪原创：2.5字"},  // 5 bytes
      {"a\r\n", "伪原创：1.5字"},
      {"𠮷a", "伪原创：1.5字"},  // outside GBK, one character: 3 bytes
  };
  // The label is computed from the rewrite's result after each run, as half the GBK byte length.
  start_with_credentials();
  for (const Case& c : cases) {
    model_.set_utf8_text(control::kArticle, c.article);
    window_->rewrite();
    tasks_.run_all();
    EXPECT_EQ(text(control::kCountLabel), gbk(c.label)) << c.article;
  }
  // count_label_text takes a byte count: 0 gives 0, and an odd count gives a half, e.g. 20001 / 2
  // = 10000.5.
  EXPECT_EQ(count_label_text(0), gbk("伪原创：0字"));
  EXPECT_EQ(count_label_text(20001), gbk("伪原创：10000.5字"));
}

TEST_F(HandlersTest, FirstPassFailureKeepsTheResultAndShowsTheError) {
  // A wrong secret makes the API reject the first leg with 54001.
  start_with_credentials(kAppId, "wrong-key");
  model_.set_text(control::kResult, gbk("旧结果\r\n"));
  model_.set_text(control::kCountLabel, gbk("伪原创：4字"));
  model_.set_text(control::kIntermediate, "stale");
  model_.set_text(control::kArticle, gbk("你好"));
  window_->rewrite();
  tasks_.run_all();

  EXPECT_EQ(api_.request_count(), 1);  // pass 2 never ran
  EXPECT_EQ(text(control::kIntermediate), gbk("错误代码: 54001\r\n错误信息: Invalid Sign"));
  // When the first leg fails, the old result and count stay; only the intermediate box is given
  // the error lines.
  EXPECT_EQ(text(control::kResult), gbk("旧结果\r\n"));
  EXPECT_EQ(text(control::kCountLabel), gbk("伪原创：4字"));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  const test::ShownMessage& box = boxes_.shown[0];
  EXPECT_EQ(box.icon, MessageIcon::kError);
  EXPECT_EQ(box.text.rfind(gbk("错误代码: 54001\r\n错误信息: Invalid Sign"), 0), 0u);
  // After the error lines, the box adds a hint to check the key.
  EXPECT_NE(box.text.find(gbk("检查密钥是否正确")), std::string::npos);
  ASSERT_TRUE(window_->last_failure().has_value());
  EXPECT_EQ(window_->last_failure()->error_code, 54001);
  EXPECT_TRUE(model_.enabled(control::kRewriteButton));
}

TEST_F(HandlersTest, SecondPassFailureEmptiesTheResultAndAppendsTheError) {
  using Fault = TieredFakeApi::Fault;
  struct Case {
    Fault fault;
    std::string error_lines;
  };
  // Three second-leg failures: an API error with its own code and message, an HTTP 500 reported as
  // code -1 with the status, and a body that is not JSON, also code -1.
  Fault refused = Fault::of(Fault::Kind::kApiError);
  refused.code = "52003";
  refused.message = "UNAUTHORIZED USER";
  Fault status = Fault::of(Fault::Kind::kHttpStatus);
  status.status = 500;
  const Case cases[] = {
      {refused, gbk("错误代码: 52003\r\n错误信息: UNAUTHORIZED USER")},
      {status, gbk("错误代码: -1\r\n错误信息: Http.GetStatus() = 500")},
      {Fault::of(Fault::Kind::kNotJson), gbk("错误代码: -1\r\n错误信息: 返回Json解析错误")},
  };
  TieredFakeApi::Limits limits;
  limits.requests_per_second = 0;
  // A TieredFakeApi replaces the fixture's API for this test so that faults can be queued one
  // request at a time.
  TieredFakeApi api(kAppId, kSecret, limits);
  ASSERT_TRUE(api.start());
  settings_.translate_url = api.endpoint_url();
  // One try, so the queued fault is the answer the window sees rather than being retried away.
  settings_.max_tries = 1;
  settings_.max_chars = 6000;
  settings_.requests_per_second = 100;
  start_with_credentials();
  // The English the first leg produces for the two paragraphs, each ending in "\r\n". The
  // intermediate box must show it followed directly by the error lines.
  const std::string english = TieredFakeApi::translate_line("en", "第一段", 3.3) + "\r\n" +
                              TieredFakeApi::translate_line("en", "第二段", 3.3) + "\r\n";
  for (const Case& c : cases) {
    boxes_.shown.clear();
    model_.set_text(control::kResult, gbk("旧结果\r\n"));
    model_.set_text(control::kCountLabel, gbk("伪原创：4字"));
    model_.set_text(control::kArticle, gbk("第一段\r\n第二段"));
    // Faults are used up in order: kNone lets the first request through, then the case's fault
    // meets the second leg.
    api.add_fault(Fault::of(Fault::Kind::kNone));  // the first leg goes through
    api.add_fault(c.fault);
    window_->rewrite();
    ASSERT_TRUE(tasks_.run_next());

    // Unlike a first-leg failure, the result is emptied, while the count label still keeps its old
    // text.
    EXPECT_EQ(text(control::kResult), "");
    EXPECT_EQ(text(control::kCountLabel), gbk("伪原创：4字"));
    EXPECT_EQ(text(control::kIntermediate), gbk(english.c_str()) + c.error_lines);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text.rfind(c.error_lines, 0), 0u);
    EXPECT_TRUE(model_.enabled(control::kRewriteButton));
  }
}

TEST_F(HandlersTest, ARewriteThatWouldPassTheFreeAllowanceAsksFirst) {
  settings_.tier = "standard";
  {
    // The entry is stamped with the current time so it falls in this month, under the same AppID
    // as the window's keys.
    HistoryStore store(history_file_path(dir_.path()));
    HistoryEntry used;
    used.time = static_cast<std::int64_t>(std::time(nullptr));
    used.app_id = kAppId;
    used.article = "此前的文章";
    used.billed_chars = 49990;  // 10 characters of the 50,000 left
    ASSERT_TRUE(store.add(used).status.ok);
  }
  start_with_credentials();
  model_.set_text(control::kResult, gbk("旧结果"));
  model_.set_text(control::kArticle, gbk("我们的文章写得好"));
  // answer=false declines the question; `asked` records each question's text.
  boxes_.answer = false;
  window_->rewrite();
  ASSERT_EQ(boxes_.asked.size(), 1u);
  EXPECT_NE(gbk_to_utf8(boxes_.asked[0]).find("50,000"), std::string::npos) << gbk_to_utf8(boxes_.asked[0]);
  EXPECT_EQ(tasks_.pending(), 0);  // declined: nothing runs, nothing is sent
  EXPECT_TRUE(model_.enabled(control::kRewriteButton));
  EXPECT_EQ(text(control::kResult), gbk("旧结果"));
  EXPECT_EQ(api_.request_count(), 0);

  // Accepting lets the rewrite go out. `asked` reaches two because the question is put again on
  // the second click.
  boxes_.answer = true;
  window_->rewrite();
  tasks_.run_all();
  EXPECT_EQ(boxes_.asked.size(), 2u);
  EXPECT_EQ(text(control::kResult), gbk("咱们的文稿写得好"));
}

TEST_F(HandlersTest, TheEstimateOfAPageCountsOnlyItsText) {
  settings_.tier = "standard";
  {
    HistoryStore store(history_file_path(dir_.path()));
    HistoryEntry used;
    used.time = static_cast<std::int64_t>(std::time(nullptr));
    used.app_id = kAppId;
    used.article = "此前的文章";
    used.billed_chars = 40000;  // 10,000 left
    ASSERT_TRUE(store.add(used).status.ok);
  }
  start_with_credentials();
  RewriteRequest options;
  options.format = ArticleFormat::kHtml;
  window_->set_request_options(options);
  // A hundred thousand characters of page, ten of them text.
  const std::string page = "<style>" + std::string(100000, 'x') + "</style><p>我们的文章写得好</p>";
  model_.set_utf8_text(control::kArticle, page);
  boxes_.answer = false;
  window_->rewrite();
  tasks_.run_all();
  EXPECT_TRUE(boxes_.asked.empty());
  EXPECT_EQ(model_.utf8_text(control::kResult),
            "<style>" + std::string(100000, 'x') + "</style><p>咱们的文稿写得好</p>");
}

// The boxes hold keys that differ from the file's "old" ones. The request must carry the box's
// AppID, and the file must hold the new secret.
TEST_F(HandlersTest, RewriteSavesTheCredentialBoxesFirst) {
  start_with_credentials("old", "old");
  model_.set_text(control::kAppId, kAppId);
  model_.set_text(control::kSecretKey, kSecret);
  model_.set_text(control::kArticle, gbk("你好"));
  window_->rewrite();
  tasks_.run_all();
  EXPECT_EQ(text(control::kResult), gbk("你好"));
  EXPECT_EQ(api_.last_request().field("appid"), kAppId);
  std::string file = test::read_file(credentials_path());
  EXPECT_NE(file.find(kSecret), std::string::npos) << file;
}

TEST_F(HandlersTest, ReplaceKeywords) {
  struct Case {
    const char* result;
    const char* keyword;
    const char* replacement;
    const char* expected;
  };
  // Matching ignores ASCII case, since "APPLE" matches both spellings. An empty replacement
  // deletes each match, and a one-blank keyword replaces every blank, including those in runs.
  const Case cases[] = {
      {"苹果很好，苹果很甜", "苹果", "香蕉", "香蕉很好，香蕉很甜"},
      {"Apple and apple", "APPLE", "pear", "pear and pear"},
      {"去掉去掉这个", "去掉", "", "这个"},  // empty replacement deletes
      {"a b  c", " ", "_", "a_b__c"},        // blanks are a keyword too
      {"没有关键词", "苹果", "香蕉", "没有关键词"},
  };
  start_with_credentials();
  for (const Case& c : cases) {
    model_.set_text(control::kResult, gbk(c.result));
    model_.set_text(control::kKeyword, gbk(c.keyword));
    model_.set_text(control::kReplacement, gbk(c.replacement));
    window_->replace_keywords();
    EXPECT_EQ(text(control::kResult), gbk(c.expected)) << c.result;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(HandlersTest, ReplaceStopsAfter9999Occurrences) {
  start_with_credentials();
  // 10,001 'x' with keyword "x": replacing stops after 9,999 matches, which leaves the last two
  // 'x' untouched.
  model_.set_text(control::kResult, std::string(10001, 'x'));
  model_.set_text(control::kKeyword, "x");
  model_.set_text(control::kReplacement, "y");
  window_->replace_keywords();
  EXPECT_EQ(text(control::kResult), std::string(9999, 'y') + "xx");
}

// An empty keyword changes nothing and shows one box titled 错误 with no icon.
TEST_F(HandlersTest, EmptyKeywordOnlyComplains) {
  start_with_credentials();
  model_.set_text(control::kResult, gbk("原样"));
  model_.set_text(control::kReplacement, "y");
  window_->replace_keywords();
  EXPECT_EQ(text(control::kResult), gbk("原样"));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, gbk("最少要写点什么吧？"));
  EXPECT_EQ(boxes_.shown[0].title, gbk("错误"));
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::kNone);
}

// Copying an empty result still puts "" on the clipboard and still confirms, so both copies give
// the same box.
TEST_F(HandlersTest, CopyPutsTheResultOnTheClipboardAndConfirms) {
  start_with_credentials();
  model_.set_text(control::kResult, gbk("结果\r\n"));
  window_->copy_result();
  model_.set_text(control::kResult, "");
  window_->copy_result();
  EXPECT_EQ(clipboard_.texts, (std::vector<std::string>{gbk("结果\r\n"), ""}));
  ASSERT_EQ(boxes_.shown.size(), 2u);
  for (const auto& box : boxes_.shown) {
    EXPECT_EQ(box.text, gbk("复制成功"));
    EXPECT_EQ(box.title, gbk("提示"));
    EXPECT_EQ(box.icon, MessageIcon::kNone);
  }
}

// clear_source empties the article box only; the result, intermediate text and count stay.
TEST_F(HandlersTest, ClearEmptiesOnlyTheArticle) {
  start_with_credentials();
  model_.set_text(control::kArticle, gbk("文章"));
  model_.set_text(control::kResult, gbk("结果"));
  model_.set_text(control::kIntermediate, "EN");
  model_.set_text(control::kCountLabel, gbk("伪原创：2字"));
  window_->clear_source();
  EXPECT_EQ(text(control::kArticle), "");
  EXPECT_EQ(text(control::kResult), gbk("结果"));
  EXPECT_EQ(text(control::kIntermediate), "EN");
  EXPECT_EQ(text(control::kCountLabel), gbk("伪原创：2字"));
}

// The source list has 29 entries with auto-detect first and 越南语 last. The target list has 28,
// starting 中文 then 英语, and both start selected at index 0.
TEST_F(HandlersTest, StartUpFillsTheLanguageLists) {
  start_with_credentials();
  EXPECT_EQ(model_.item_count(control::kSourceLanguages), 29);
  EXPECT_EQ(model_.selection(control::kSourceLanguages), 0);
  EXPECT_EQ(model_.item_text(control::kSourceLanguages, 0), gbk("自动检测"));
  EXPECT_EQ(model_.item_text(control::kSourceLanguages, 28), gbk("越南语"));
  EXPECT_EQ(model_.item_count(control::kTargetLanguages), 28);
  EXPECT_EQ(model_.selection(control::kTargetLanguages), 0);
  EXPECT_EQ(model_.item_text(control::kTargetLanguages, 0), gbk("中文"));
  EXPECT_EQ(model_.item_text(control::kTargetLanguages, 1), gbk("英语"));
  EXPECT_EQ(text(control::kAppId), kAppId);
  EXPECT_EQ(text(control::kSecretKey), kSecret);
  EXPECT_EQ(text(control::kAnnouncement), gbk("公告："));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(HandlersTest, StartUpAndRewritesWithUnchangedKeysWriteNothing) {
  // With no key file, start-up leaves both boxes empty, writes no file and shows no box.
  start();
  EXPECT_EQ(text(control::kAppId), "");
  EXPECT_EQ(text(control::kSecretKey), "");
  EXPECT_FALSE(std::filesystem::exists(credentials_path()));
  EXPECT_TRUE(boxes_.shown.empty());

  // The file's own spelling survives start-up and rewrites.
  const std::string spaced = "{ \"AppID\": \"" + std::string(kAppId) + "\", \"SecretKey\": \"" + kSecret + "\" }";
  // The file is later compared byte for byte. Start-up and two rewrites with unchanged keys must
  // keep its spacing.
  test::write_file(credentials_path(), spaced);
  start();
  model_.set_text(control::kArticle, gbk("你好"));
  window_->rewrite();
  tasks_.run_all();
  window_->rewrite();
  tasks_.run_all();
  EXPECT_EQ(text(control::kResult), gbk("你好"));
  EXPECT_EQ(test::read_file(credentials_path()), spaced);
}

// The boxes show the percent-decoded keys (%41 as A, %20 as a blank). The file keeps its encoded
// form until save_credentials writes the decoded values.
TEST_F(HandlersTest, PercentEncodedCredentialsAreShownDecodedAndStoredSoWhenSaved) {
  const std::string original = credentials_json("%41BC", "k%20ey");
  test::write_file(credentials_path(), original);
  start();
  EXPECT_EQ(text(control::kAppId), "ABC");
  EXPECT_EQ(text(control::kSecretKey), "k ey");
  EXPECT_EQ(test::read_file(credentials_path()), original);
  window_->save_credentials();
  std::string file = test::read_file(credentials_path());
  EXPECT_NE(file.find("\"ABC\""), std::string::npos) << file;
  EXPECT_EQ(file.find("%41"), std::string::npos) << file;
}

TEST_F(HandlersTest, ReadOnlyFileComplainsWhenASaveIsDueAndIsNotWritten) {
  const std::string original = credentials_json("%41BC", kSecret);
  test::write_file(credentials_path(), original);
  // Mode 0444 makes the key file read-only. Start-up only reads it and says nothing; the save is
  // what fails.
  ASSERT_EQ(chmod(credentials_path().c_str(), 0444), 0);
  start();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(text(control::kAppId), "ABC");
  window_->save_credentials();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, gbk("保存AppID失败"));
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::kError);
  // The failure box has the error icon but no title.
  EXPECT_FALSE(boxes_.shown[0].title.has_value());
  EXPECT_EQ(test::read_file(credentials_path()), original);
}

TEST_F(HandlersTest, UnreadableFileIsReportedKeptAndReplacedOnlyByNewKeys) {
  // Saved by a Windows editor that cut it short.
  const std::string original = "\xEF\xBB\xBF{\"AppID\":\"" + std::string(kAppId) + "\",\"Secret";
  test::write_file(credentials_path(), original);
  start();
  // Start-up shows one error box naming the file and the JSON fault, and leaves the bytes as they
  // are.
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, gbk("RegistrationKey.txt 无法读取：JSON内容不完整"));
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::kError);
  EXPECT_EQ(test::read_file(credentials_path()), original);

  // A rewrite without keys fails with the same line and sends nothing.
  model_.set_text(control::kArticle, gbk("你好"));
  window_->rewrite();
  tasks_.run_all();
  ASSERT_TRUE(window_->last_failure().has_value());
  // The rewrite's failure carries the same line as the start-up box.
  EXPECT_EQ(window_->last_failure()->error_msg, gbk("RegistrationKey.txt 无法读取：JSON内容不完整"));
  EXPECT_EQ(api_.request_count(), 0);
  EXPECT_EQ(test::read_file(credentials_path()), original);

  // Keys from the settings dialog replace it; the old bytes are kept aside.
  window_->set_credentials(kAppId, kSecret);
  EXPECT_EQ(test::read_file(credentials_path()), credentials_json(kAppId, kSecret));
  EXPECT_EQ(test::read_file(credentials_path().string() + ".bak"), original);
  window_->rewrite();
  tasks_.run_all();
  EXPECT_FALSE(window_->last_failure().has_value());
  EXPECT_EQ(text(control::kResult), gbk("你好"));
}

TEST_F(HandlersTest, SetCredentialsTrimsAndSaves) {
  start();
  // Leading and trailing blanks, tabs and line breaks are stripped before the keys reach the boxes
  // and the file.
  window_->set_credentials("  20240001 \t", " s3cretKey\r\n");
  EXPECT_EQ(text(control::kAppId), kAppId);
  EXPECT_EQ(text(control::kSecretKey), kSecret);
  std::string file = test::read_file(credentials_path());
  EXPECT_NE(file.find("\"20240001\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"s3cretKey\""), std::string::npos) << file;
  EXPECT_TRUE(boxes_.shown.empty());
  model_.set_text(control::kArticle, gbk("你好"));
  window_->rewrite();
  tasks_.run_all();
  EXPECT_EQ(text(control::kResult), gbk("你好"));
}

// ---- the status line: the engine, the month's use, the progress ----

TEST_F(HandlersTest, TheStatusLineNamesTheEngineInUse) {
  start_with_credentials();
  // With no engines file yet, Baidu is the engine shown.
  EXPECT_EQ(model_.utf8_text(control::kEngineInUse), "引擎：百度翻译");

  // The settings dialog's choice, saved in the engines file.
  EngineSettings engines;
  engines.engine = EngineId::kYoudao;
  ASSERT_TRUE(save_engine_settings(engine_settings_path(dir_.path()), engines));
  // show_engine_in_use rereads the engines file without a restart.
  window_->show_engine_in_use();
  EXPECT_EQ(model_.utf8_text(control::kEngineInUse), "引擎：有道翻译");

  // The command line's --engine goes before the file's.
  settings_.engines = std::vector<EngineId>{EngineId::kTencent, EngineId::kYoudao};
  start();
  EXPECT_EQ(model_.utf8_text(control::kEngineInUse), "引擎：腾讯翻译");
}

TEST_F(HandlersTest, TheMonthsUseIsReadFromTheHistoryAtStartAndAgainLater) {
  // Adds a current-time history entry under the same AppID, as a rewrite from another front end
  // would.
  auto add_use = [&](std::int64_t billed) {
    HistoryStore store(history_file_path(dir_.path()));
    HistoryEntry used;
    used.time = static_cast<std::int64_t>(std::time(nullptr));
    used.app_id = kAppId;
    used.article = "别处的改写";
    used.billed_chars = billed;
    ASSERT_TRUE(store.add(used).status.ok);
  };
  add_use(1000);
  start_with_credentials();
  // Start-up sums this month's billed characters from the history and groups them by thousands:
  // 1,000 of 50,000.
  EXPECT_EQ(model_.utf8_text(control::kStatusText), "本月已用 1,000 / 50,000 字符");

  // A rewrite of the command line or the local API, then the window asks again.
  add_use(2000);
  // show_month_usage rereads the history: 1,000 + 2,000 = 3,000.
  window_->show_month_usage();
  EXPECT_EQ(model_.utf8_text(control::kStatusText), "本月已用 3,000 / 50,000 字符");

  // The window's own rewrite counts its billed characters: "你好" both legs.
  model_.set_text(control::kArticle, gbk("你好"));
  window_->rewrite();
  tasks_.run_all();
  const long long billed = window_->last_stats().billed_chars;
  EXPECT_GT(billed, 0);
  // The window's own rewrite adds its billed characters, giving 3,000 + billed.
  EXPECT_EQ(model_.utf8_text(control::kStatusText), "本月已用 " + group_thousands(3000 + billed) + " / 50,000 字符");

  // Another message in the status line is not replaced.
  model_.set_text(control::kArticle, gbk("你好"));
  // The API now answers with error 54001. The rewrite fails and the status line says so, and
  // show_month_usage leaves that message in place.
  api_.answer_error("54001", "Invalid Sign");
  window_->rewrite();
  tasks_.run_all();
  EXPECT_EQ(model_.utf8_text(control::kStatusText), "改写失败");
  window_->show_month_usage();
  EXPECT_EQ(model_.utf8_text(control::kStatusText), "改写失败");
}

// Each engine has its own meter: a rewrite through Youdao leaves Baidu's
// month as it was, and the allowance question follows the engine in use.
TEST_F(HandlersTest, TheMonthsUseAndTheAllowanceQuestionAreTheEngineInUses) {
  // A Youdao API with its own key. The engines file selects Youdao and points it at this server
  // with a high request rate.
  test::FakeYoudaoApi youdao_api("youdao-key-1", "youdao-secret");
  ASSERT_TRUE(youdao_api.start());
  EngineSettings engines;
  engines.engine = EngineId::kYoudao;
  engines.configs.youdao.url = youdao_api.url();
  engines.configs.youdao.app_key = "youdao-key-1";
  engines.configs.youdao.app_secret = "youdao-secret";
  engines.configs.youdao.requests_per_second = 50;
  ASSERT_TRUE(save_engine_settings(engine_settings_path(dir_.path()), engines));
  // Each meter key pairs an engine with an account: Baidu's is derived from the AppID by
  // baidu_account_key, and Youdao's from the app key.
  const MeterKey baidu_meter{"baidu", baidu_account_key(kAppId)};
  const MeterKey youdao_meter{"youdao", "youdao:youdao-key-1"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The local date gives the year and month for billed_chars_in_month; tm_year counts from 1900
  // and tm_mon from 0, hence the +1900 and +1.
  localtime_r(&now, &local);
  auto month_of = [&](const MeterKey& key) {
    HistoryStore store(history_file_path(dir_.path()));
    return store.billed_chars_in_month(key, local.tm_year + 1900, local.tm_mon + 1).value;
  };
  {
    // Baidu's month is all but used up.
    HistoryStore store(history_file_path(dir_.path()));
    HistoryEntry used;
    used.time = static_cast<std::int64_t>(now);
    used.app_id = kAppId;
    used.article = "别处的改写";
    used.billed_chars = 49'990;
    ASSERT_TRUE(store.add(used).status.ok);
  }
  start_with_credentials();
  // Youdao's meter starts empty and has no free allowance, so the line shows no total and says so.
  EXPECT_EQ(model_.utf8_text(control::kStatusText), "本月已用 0 字符（有道翻译无免费额度）");

  model_.set_text(control::kArticle, gbk("我们的文章非常好"));
  window_->rewrite();
  tasks_.run_all();
  EXPECT_TRUE(boxes_.asked.empty());  // Youdao has no allowance to pass
  ASSERT_FALSE(window_->last_failure().has_value());
  EXPECT_EQ(text(control::kResult), gbk("咱们的文稿十分好"));
  const long long billed = window_->last_stats().billed_chars;
  EXPECT_GT(billed, 0);
  // Nothing reached the Baidu API and Baidu's meter is unchanged at 49,990; only Youdao's meter
  // grew, by exactly the billed characters.
  EXPECT_EQ(api_.request_count(), 0);
  EXPECT_EQ(month_of(baidu_meter), 49'990);
  EXPECT_EQ(month_of(youdao_meter), billed);
  EXPECT_EQ(model_.utf8_text(control::kStatusText),
            "本月已用 " + group_thousands(billed) + " 字符（有道翻译无免费额度）");

  // Back on Baidu, the same article would pass Baidu's allowance: asked,
  // with Baidu's figures; declined, nothing is sent.
  engines.engine = EngineId::kBaidu;
  ASSERT_TRUE(save_engine_settings(engine_settings_path(dir_.path()), engines));
  boxes_.answer = false;
  // After the switch back, show_month_usage shows Baidu's meter, read from the history.
  window_->show_month_usage();
  EXPECT_EQ(model_.utf8_text(control::kStatusText), "本月已用 49,990 / 50,000 字符");
  model_.set_text(control::kArticle, gbk("我们的文章非常好"));
  window_->rewrite();
  tasks_.run_all();
  ASSERT_EQ(boxes_.asked.size(), 1u);
  // The question quotes Baidu's usage line.
  EXPECT_NE(boxes_.asked[0].find(gbk("本月已用 49,990 / 50,000 字符")), std::string::npos);
  EXPECT_EQ(api_.request_count(), 0);
}

TEST_F(HandlersTest, ProgressShowsThePercentAndTheTimeLeft) {
  start_with_credentials();
  // The rewrite starts at 0 s; every later look at the clock says 3 s.
  int looks = 0;
  const ProgressEstimate::Clock::time_point zero{};
  // The first look gives the start at 0 s and each later look gives 3 s. After one of the two
  // requests, the estimate is 3 s a request with one left, so 3 s.
  window_->set_clock([&] { return looks++ == 0 ? zero : zero + std::chrono::seconds(3); });
  std::vector<std::string> shown;
  // The callback records the progress text at each report, since the text is emptied once the
  // rewrite ends.
  window_->set_progress_callback(
      [&](const RewriteProgress&) { shown.push_back(model_.utf8_text(control::kProgressText)); });
  model_.set_text(control::kArticle, gbk("我们的文章"));
  window_->rewrite();
  // Before any task runs, the progress text already says the rewrite is starting.
  EXPECT_EQ(model_.utf8_text(control::kProgressText), "正在开始…");
  tasks_.run_all();
  // Two requests (there and back): after the first, 3 s a request and one to go.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "1/2 · 50% · 约剩 3 秒"), shown.end())
      << testing::PrintToString(shown);
  // At the end, both the progress text and the bar are emptied.
  EXPECT_EQ(model_.utf8_text(control::kProgressText), "");
  EXPECT_EQ(text(control::kProgress), "");
}

TEST_F(HandlersTest, TheWindowSizeIsKeptBesideTheOtherChoices) {
  start_with_credentials();
  UserSettings chosen;
  chosen.tier = "advanced";
  // set_user_settings stores the tier. remember_window_size then adds width, height and the
  // maximized flag to the same file, and the tier survives.
  ASSERT_TRUE(window_->set_user_settings(chosen));
  ASSERT_TRUE(window_->remember_window_size(1200, 900, true));
  UserSettings stored = load_user_settings(settings_.config_dir).settings;
  EXPECT_EQ(stored.tier, "advanced");
  EXPECT_EQ(stored.window_width, 1200);
  EXPECT_EQ(stored.window_height, 900);
  EXPECT_TRUE(stored.window_maximized);

  // A file the user broke is not written over.
  test::write_file(user_settings_path(settings_.config_dir), "{ broken");
  // remember_window_size returns false and leaves the broken file byte for byte.
  EXPECT_FALSE(window_->remember_window_size(1000, 700, false));
  EXPECT_EQ(test::read_file(user_settings_path(settings_.config_dir)), "{ broken");
}

// ---- the start-up documents of the service ----

// Percent-encoded UTF-8, as the service sends its documents.
std::string service_encoded(std::string_view utf8) {
  // Uppercase hex digits, indexed by a nibble.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Letters, digits and '+' pass through unchanged; every other byte becomes '%' and two hex
  // digits, e.g. '{' (0x7B) gives "%7B". Multibyte UTF-8 characters are encoded one byte at a
  // time.
  for (unsigned char c : utf8) {
    if (std::isalnum(c) || c == '+') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TEST_F(HandlersTest, ServiceDocumentsReplaceTheFileOnlyWhenTheyAreJsonObjects) {
  const std::string served_json = "{\"AppID\":\"新ID+1\",\"SecretKey\":\"新密钥\",\"版本\":\"2\"}";
  struct Case {
    const char* what;
    test::FakeService::Page configuration;
    test::FakeService::Page announcement;
    bool stored;
    const char* label;
  };
  // Only the first two cases store the document: a JSON object whose AppID and SecretKey are
  // non-empty strings, within the size limits. The announcement is shown after "公告：" on its own
  // merits, as the "not JSON" case shows.
  const Case cases[] = {
      {"a JSON object", {200, service_encoded(served_json)}, {200, "%E6%AC%A2%E8%BF%8E"}, true, "公告：欢迎"},
      {"plus signs stay", {200, service_encoded(served_json)}, {200, "1+1"}, true, "公告：1+1"},
      {"an error page", {500, "<html><body>Internal Server Error</body></html>"}, {404, "not found"}, false, "公告："},
      {"an empty body", {200, ""}, {200, ""}, false, "公告："},
      {"text that is not JSON", {200, service_encoded("not json at all")}, {200, "%E5%85%AC"}, false, "公告：公"},
      {"a JSON array", {200, service_encoded("[1,2]")}, {200, ""}, false, "公告："},
      {"an unrelated object", {200, service_encoded("{\"unrelated\":1}")}, {200, ""}, false, "公告："},
      {"an empty secret key",
       {200, service_encoded("{\"AppID\":\"1\",\"SecretKey\":\"\"}")},
       {200, ""},
       false,
       "公告："},
      {"keys that are numbers", {200, service_encoded("{\"AppID\":1,\"SecretKey\":2}")}, {200, ""}, false, "公告："},
      {"keys padded past 64 KB",
       {200, service_encoded("{\"AppID\":\"1\",\"SecretKey\":\"2\",\"pad\":\"" + std::string(70 * 1024, 'x') + "\"}")},
       {200, ""},
       false,
       "公告："},
      {"documents past 1 MB",
       {200, service_encoded("{\"AppID\":\"1\",\"SecretKey\":\"2\"}") + std::string(1024 * 1024, ' ')},
       {200, std::string(2 * 1024 * 1024, 'a')},
       false,
       "公告："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so a document stored by one case cannot affect the next.
    test::TempDir dir;
    settings_.config_dir = dir.path().string();
    test::FakeService service(c.configuration, c.announcement);
    ASSERT_TRUE(service.running());
    settings_.service_base_url = service.base_url();
    start_with_credentials();
    const std::string after_load = test::read_file(credentials_path());

    // Start-up fetches exactly two documents, the configuration and the announcement, whatever
    // they contain.
    EXPECT_EQ(service.requests(), 2);
    EXPECT_EQ(text(control::kAnnouncement), gbk(c.label));
    std::string file = test::read_file(credentials_path());
    if (c.stored) {
      // A stored document is written as the served JSON converted to GBK, with owner-only
      // permissions 0600.
      EXPECT_EQ(file, utf8_to_gbk(served_json));
      struct stat info {};
      ASSERT_EQ(stat(credentials_path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    } else {
      // A rejected document leaves the key file as start-up found it, still holding the fixture's
      // secret.
      EXPECT_EQ(file, after_load);
      EXPECT_NE(file.find(kSecret), std::string::npos);
    }
  }
}

TEST_F(HandlersTest, ConfigurationDocumentNeverReplacesAnUnreadableFile) {
  // Valid JSON but not an object of credentials, so the file counts as unreadable, and a good
  // served document must not overwrite it.
  const std::string broken = "[\"the user's own notes\"]";
  test::write_file(credentials_path(), broken);
  test::FakeService service({200, service_encoded("{\"AppID\":\"1\",\"SecretKey\":\"2\"}")}, {200, ""});
  settings_.service_base_url = service.base_url();
  start();
  EXPECT_EQ(service.requests(), 2);
  EXPECT_EQ(test::read_file(credentials_path()), broken);
}

TEST_F(HandlersTest, StoredConfigurationDocumentTakesEffectAtTheNextStart) {
  // Credentials are ASCII; the other member shows the stored text is GBK.
  const std::string served_json = "{\"AppID\":\"2025+0002\",\"SecretKey\":\"NewKey\",\"备注\":\"新\"}";
  {
    // The service's document is stored during this start. The running window keeps the keys it
    // loaded beforehand, as the check below shows.
    test::FakeService service({200, service_encoded(served_json)}, {200, ""});
    settings_.service_base_url = service.base_url();
    start_with_credentials();
    // This run keeps the credentials it started with.
    EXPECT_EQ(text(control::kAppId), kAppId);
  }
  // Without a service URL, the second start reads only the stored file.
  settings_.service_base_url.reset();
  start();
  EXPECT_EQ(text(control::kAppId), "2025+0002");
  EXPECT_EQ(text(control::kSecretKey), "NewKey");
  // The stored file keeps the extra member, written in GBK.
  EXPECT_NE(test::read_file(credentials_path()).find(gbk("\"备注\"")), std::string::npos);
}

// An unreachable service is silent: no box, the bare announcement prefix, and an untouched key
// file.
TEST_F(HandlersTest, UnreachableServiceLeavesTheFileAndAnEmptyAnnouncement) {
  settings_.service_base_url = test::unreachable_base_url();
  start_with_credentials();
  EXPECT_EQ(text(control::kAnnouncement), gbk("公告："));
  EXPECT_NE(test::read_file(credentials_path()).find(kSecret), std::string::npos);
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
}  // namespace yz
