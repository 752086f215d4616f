// The engine settings: the engines.json file and the settings page with its
// "测试" buttons (driven against loopback fakes of the services).
#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/engine_settings_file.h"
#include "qt_view/engine_settings_page.h"
#include "tests/support/fake_openai_api.h"
#include "tests/support/fake_youdao_api.h"
#include "tests/support/temp_dir.h"

namespace yz {
namespace {

// Checks that EngineSettings survive a save and load to engines.json, and that EngineSettingsPage
// shows and reads them back. sample_settings sets every engine's fields to non-default values,
// with a secret holding a quote, a backslash, a slash and non-ASCII text to exercise escaping, and
// expect_same compares the settings field by field. The file tests check the 0600 mode with stat,
// check that a missing or broken file gives the defaults, and check that a read-only file is kept.
// The page tests drive the engine combo box, named fields and the per-engine test buttons against
// FakeOpenAiApi and FakeYoudaoApi; the first argument of test_finished carries success.
EngineSettings sample_settings() {
  EngineSettings s;
  s.engine = EngineId::kTencent;
  s.fallback = {EngineId::kYoudao, EngineId::kOpenAi};
  s.configs.youdao.app_key = "app-key";
  s.configs.youdao.app_secret = "se\"cr\\et/密钥";
  s.configs.tencent.secret_id = "AKIDabc";
  s.configs.tencent.secret_key = "tencent-key";
  s.configs.tencent.region = "ap-beijing";
  s.configs.openai.base_url = "http://127.0.0.1:11434/v1";
  s.configs.openai.model = "qwen2.5:7b";
  s.configs.openai.requests_per_minute = 20;
  return s;
}

// Also compares the url fields that sample_settings leaves unset, so defaults that do not survive
// a round trip show up as a failure too.
void expect_same(const EngineSettings& a, const EngineSettings& b) {
  EXPECT_EQ(a.engine, b.engine);
  EXPECT_EQ(a.fallback, b.fallback);
  EXPECT_EQ(a.configs.youdao.url, b.configs.youdao.url);
  EXPECT_EQ(a.configs.youdao.app_key, b.configs.youdao.app_key);
  EXPECT_EQ(a.configs.youdao.app_secret, b.configs.youdao.app_secret);
  EXPECT_EQ(a.configs.tencent.url, b.configs.tencent.url);
  EXPECT_EQ(a.configs.tencent.secret_id, b.configs.tencent.secret_id);
  EXPECT_EQ(a.configs.tencent.secret_key, b.configs.tencent.secret_key);
  EXPECT_EQ(a.configs.tencent.region, b.configs.tencent.region);
  EXPECT_EQ(a.configs.openai.base_url, b.configs.openai.base_url);
  EXPECT_EQ(a.configs.openai.api_key, b.configs.openai.api_key);
  EXPECT_EQ(a.configs.openai.model, b.configs.openai.model);
  EXPECT_EQ(a.configs.openai.requests_per_minute, b.configs.openai.requests_per_minute);
}

TEST(EngineSettingsFile, SavesOwnerOnlyAndReadsBackEveryField) {
  test::TempDir dir;
  const auto file = engine_settings_path(dir.path());
  ASSERT_TRUE(save_engine_settings(file, sample_settings()));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Masking with 0777 drops the file-type bits and keeps only the permission bits; 0600 is read
  // and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing is left beside it (the temporary file was renamed over it).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  const EngineSettingsLoad load = load_engine_settings(file);
  EXPECT_TRUE(load.found);
  EXPECT_EQ(load.error, "");
  expect_same(load.settings, sample_settings());
}

TEST(EngineSettingsFile, AMissingOrBrokenFileGivesTheDefaults) {
  test::TempDir dir;
  const auto file = engine_settings_path(dir.path());
  // A missing file is not an error: found is false, error is empty, and the defaults come back.
  EngineSettingsLoad load = load_engine_settings(file);
  EXPECT_FALSE(load.found);
  EXPECT_EQ(load.error, "");
  expect_same(load.settings, EngineSettings{});

  // Unparsable content counts as found but sets error, and none of it is used, so every field
  // stays at its default.
  std::ofstream(file) << "{ not json";
  load = load_engine_settings(file);
  EXPECT_TRUE(load.found);
  EXPECT_FALSE(load.error.empty());
  expect_same(load.settings, EngineSettings{});

  // Unknown names are noted and left out; the rest is read.
  load = parse_engine_settings(R"({"engine":"bing","fallback":["youdao","nope"],"openai":{"model":"m"}})");
  EXPECT_FALSE(load.error.empty());
  // The unknown engine name leaves the default engine, which this shows to be kBaidu; "nope" is
  // dropped from fallback while "youdao" stays, and the openai model is still read.
  EXPECT_EQ(load.settings.engine, EngineId::kBaidu);
  EXPECT_EQ(load.settings.fallback, std::vector<EngineId>{EngineId::kYoudao});
  EXPECT_EQ(load.settings.configs.openai.model, "m");
}

TEST(EngineSettingsFile, AReadOnlyFileIsNotReplaced) {
  test::TempDir dir;
  const auto file = engine_settings_path(dir.path());
  std::ofstream(file) << "{}";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  // Holds for root too: the permission bits are checked, not only access.
  EXPECT_FALSE(save_engine_settings(file, sample_settings()));
  // Rights are restored before reading; the engine still being kBaidu shows the "{}" content
  // survived, because sample_settings would have given kTencent.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  EXPECT_EQ(load_engine_settings(file).settings.engine, EngineId::kBaidu);
}

TEST(EngineSettingsPage, ShowsTheChosenEnginesFieldsWithSecretsMasked) {
  EngineSettingsPage page;
  page.set_settings(sample_settings());
  EXPECT_EQ(page.engine_choice()->currentText(), QString::fromUtf8("腾讯翻译"));
  // kTencent shows as 腾讯翻译 on stack page 2; choosing combo index 3 below gives page 3 and kOpenAi,
  // so combo and stack indexes line up.
  EXPECT_EQ(page.findChild<QStackedWidget*>()->currentIndex(), 2);
  for (const char* secret : {"youdao_app_secret", "tencent_secret_key", "openai_api_key"}) {
    // Secret fields use password echo, while the plain app key stays readable.
    EXPECT_EQ(page.field(secret)->echoMode(), QLineEdit::Password) << secret;
  }
  EXPECT_EQ(page.field("youdao_app_key")->echoMode(), QLineEdit::Normal);
  // settings() reads back exactly what set_settings put in.
  expect_same(page.settings(), sample_settings());

  page.engine_choice()->setCurrentIndex(3);
  EXPECT_EQ(page.findChild<QStackedWidget*>()->currentIndex(), 3);
  EXPECT_EQ(page.settings().engine, EngineId::kOpenAi);

  // One unknown name empties the whole fallback list in settings() rather than dropping just that
  // name; clearing the text clears the error.
  page.findChild<QLineEdit*>("fallback")->setText("youdao,bing");
  EXPECT_FALSE(page.fallback_error().isEmpty());
  EXPECT_TRUE(page.settings().fallback.empty());
  page.findChild<QLineEdit*>("fallback")->setText("");
  EXPECT_TRUE(page.fallback_error().isEmpty());
}

TEST(EngineSettingsPage, TheTestButtonUsesTheFieldsAsTheyStand) {
  // The fake accepts only this key and model, and the fields are typed directly without
  // set_settings, so the button must read the fields' current text.
  test::FakeOpenAiApi fake("sk-typed", "local-model");
  ASSERT_TRUE(fake.start());
  EngineSettingsPage page;
  page.field("openai_base_url")->setText(QString::fromStdString(fake.api_base_url()));
  page.field("openai_model")->setText("local-model");
  page.field("openai_api_key")->setText("sk-typed");
  QSignalSpy finished(&page, &EngineSettingsPage::test_finished);
  page.test_button(EngineId::kOpenAi)->click();
  EXPECT_TRUE(page.test_running());
  // While a test runs, the other engines' test buttons are disabled; they come back once it
  // finishes.
  EXPECT_FALSE(page.test_button(EngineId::kYoudao)->isEnabled());
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(finished.at(0).at(0).toBool(), true);
  EXPECT_EQ(page.test_result_text(), QString::fromUtf8("测试成功：你好 → 你好"));
  EXPECT_TRUE(page.test_button(EngineId::kYoudao)->isEnabled());
  // The typed key reaches the service as a Bearer token.
  EXPECT_EQ(fake.last_request().header("Authorization"), "Bearer sk-typed");
}

TEST(EngineSettingsPage, AFailedTestIsExplained) {
  test::FakeYoudaoApi fake("app", "right-secret");
  ASSERT_TRUE(fake.start());
  EngineSettingsPage page;
  page.field("youdao_url")->setText(QString::fromStdString(fake.url()));
  page.field("youdao_app_key")->setText("app");
  // A wrong secret: the fake answers with a signature failure, and the message must not echo the
  // typed secret.
  page.field("youdao_app_secret")->setText("typo-secret");
  QSignalSpy finished(&page, &EngineSettingsPage::test_finished);
  page.test_button(EngineId::kYoudao)->click();
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(finished.at(0).at(0).toBool(), false);
  EXPECT_TRUE(page.test_result_text().startsWith(QString::fromUtf8("测试失败：签名检验失败")))
      << page.test_result_text().toStdString();
  EXPECT_FALSE(page.test_result_text().contains("typo-secret"));

  // Baidu's keys are not on this page; without the caller's maker it says where.
  page.test_button(EngineId::kBaidu)->click();
  // Read right after the click with no wait, so this message is set at once.
  EXPECT_TRUE(page.test_result_text().startsWith(QString::fromUtf8("无法测试")));
}

}  // namespace
}  // namespace yz
