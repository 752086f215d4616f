// The real window under the offscreen platform: geometry, wiring, the
// rewrite against the local fake API, the credentials dialog, start-up and
// closing.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "window/controls.h"
#include "qt_view/dialog_hook.h"
#include "qt_view/qt_services.h"
#include "core/ui_text.h"
#include "qt_view/window_app.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/fake_translate_api.h"
#include "text/code_page.h"

namespace yz {
namespace {

constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

struct SeenMessage {
  QString text;
  QString title;
  QMessageBox::Icon icon;
};

class WindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    settings_.config_dir = dir_.path().string();
    settings_.translate_url = api_.endpoint_url();
    set_modal_dialog_hook([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        messages_.push_back({box->text(), box->windowTitle(), box->icon()});
        box->accept();
      } else if (dialog_action_) {
        dialog_action_(dialog);
      }
    });
  }
  void TearDown() override {
    app_.reset();
    set_modal_dialog_hook(nullptr);
  }

  void start(bool with_credentials = true) {
    if (with_credentials) {
      test::write_file(settings_.credentials_path(),
                       std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
    }
    app_ = std::make_unique<WindowApp>(settings_, [this](int code) { quit_codes_.push_back(code); });
    app_->start();
  }

  template <typename T>
  T* find(const char* name) {
    T* widget = app_->view().findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
  bool rewrite_idle() { return find<QPushButton>(control::kRewriteButton)->isEnabled(); }

  FakeTranslateApi api_{kAppId, kSecret};
  test::TempDir dir_;
  Settings settings_;
  std::unique_ptr<WindowApp> app_;
  std::vector<SeenMessage> messages_;
  std::function<void(QDialog&)> dialog_action_;
  std::vector<int> quit_codes_;
};

TEST_F(WindowViewTest, EveryControlAtItsDesignPlaceWithItsText) {
  start();
  struct Expected {
    const char* name;
    QRect geometry;
    const char* text;  // nullptr: not checked
  };
  const Expected controls[] = {
      {control::kSourceCaption, {8, 0, 80, 24}, "原文："},
      {control::kArticle, {2, 25, 784, 127}, ""},
      {control::kClearButton, {2, 153, 92, 24}, "清空文章"},
      {control::kCountLabel, {8, 176, 96, 24}, "伪原创："},
      {control::kRewriteButton, {648, 160, 136, 32}, "砚舟AI+ 伪原创"},
      {control::kResult, {3, 200, 782, 336}, ""},
      {control::kKeyword, {3, 543, 72, 32}, ""},
      {control::kReplaceButton, {79, 543, 72, 32}, "替换关键词"},
      {control::kReplacement, {160, 543, 72, 32}, ""},
      {control::kAnnouncement, {240, 544, 456, 32}, "公告："},
      {control::kCopyButton, {717, 540, 72, 40}, "复制内容"},
      {control::kAppId, {8, -1000, 296, 24}, kAppId},
      {control::kSecretKey, {8, -1000, 296, 24}, kSecret},
      {control::kSaveButton, {88, -1000, 80, 32}, "Set"},
      {control::kIntermediate, {464, -1000, 200, 272}, ""},
      {control::kSourceLanguages, {480, -1000, 128, 20}, "自动检测"},
      {control::kTargetLanguages, {464, -1000, 128, 20}, "中文"},
      // The status line added below the bottom row.
      {control::kProgress, {8, 586, 300, 20}, nullptr},
      {control::kCancelButton, {316, 585, 60, 22}, "取消"},
      {control::kStatusText, {384, 585, 400, 22}, ""},
  };
  for (const Expected& c : controls) {
    QWidget* widget = find<QWidget>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) text = line->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) text = edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) text = combo->currentText();
    if (c.text) {
      EXPECT_EQ(text, q(c.text)) << c.name;
    }
  }
  EXPECT_EQ(find<QComboBox>(control::kSourceLanguages)->count(), 29);
  EXPECT_EQ(find<QComboBox>(control::kTargetLanguages)->count(), 28);

  MainWindowView& view = app_->view();
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.frameGeometry().topLeft(), QPoint(50, 50));
  EXPECT_EQ(view.frameGeometry().size(), QSize(800, 647));
  EXPECT_EQ(view.windowTitle(), q("砚舟AI+ 文章智能伪原创 V2.36"));
  // Every visible control lies wholly inside the client area.
  for (const Expected& c : controls) {
    QWidget* widget = find<QWidget>(c.name);
    if (c.geometry.top() >= 0) {
      EXPECT_TRUE(view.rect().contains(widget->geometry())) << c.name;
    }
  }
  // The settings button sits in the top row's free space, clear of the caption.
  QRect settings_button = find<QWidget>(control::kSettingsButton)->geometry();
  EXPECT_TRUE(view.rect().contains(settings_button));
  EXPECT_LT(settings_button.bottom(), 25);
  EXPECT_GT(settings_button.left(), 88);

  auto* announcement = find<QLabel>(control::kAnnouncement);
  EXPECT_EQ(announcement->font().pixelSize(), 29);
  EXPECT_EQ(announcement->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(WindowViewTest, SiteAddressGoesIntoTheTitle) {
  settings_.site_address = "www.example.org";
  start();
  EXPECT_EQ(app_->view().windowTitle(), q("砚舟AI+ 文章智能伪原创 V2.36    网址：www.example.org"));
}

TEST_F(WindowViewTest, ButtonsRunTheirHandlers) {
  start();
  auto* article = find<QPlainTextEdit>(control::kArticle);
  auto* result = find<QPlainTextEdit>(control::kResult);
  QTest::keyClicks(article, "abc");
  EXPECT_EQ(app_->model().text(control::kArticle), "abc");
  click(control::kClearButton);
  EXPECT_EQ(article->toPlainText(), "");

  // Typed text reaches the model with "\r\n" line breaks.
  result->setPlainText(q("苹果很好\n苹果很甜"));
  EXPECT_EQ(app_->model().text(control::kResult), gbk("苹果很好\r\n苹果很甜"));
  find<QLineEdit>(control::kKeyword)->setText(q("苹果"));
  find<QLineEdit>(control::kReplacement)->setText(q("香蕉"));
  click(control::kReplaceButton);
  EXPECT_EQ(result->toPlainText(), q("香蕉很好\n香蕉很甜"));

  click(control::kCopyButton);
  EXPECT_EQ(QApplication::clipboard()->text(), q("香蕉很好\n香蕉很甜"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, q("复制成功"));
  EXPECT_EQ(messages_[0].title, q("提示"));
  EXPECT_EQ(messages_[0].icon, QMessageBox::NoIcon);

  find<QLineEdit>(control::kKeyword)->clear();
  click(control::kReplaceButton);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].text, q("最少要写点什么吧？"));
  EXPECT_EQ(messages_[1].title, q("错误"));

  find<QLineEdit>(control::kAppId)->setText("777");
  click(control::kSaveButton);
  EXPECT_NE(test::read_file(settings_.credentials_path()).find("\"777\""), std::string::npos);
  EXPECT_EQ(api_.request_count(), 0);  // none of these talks to the API
}

TEST_F(WindowViewTest, RewriteRunsOffTheGuiThreadAndFillsTheResult) {
  start();
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("我们的文章\n非常好"));
  click(control::kRewriteButton);
  EXPECT_FALSE(rewrite_idle());
  EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
            Qt::BusyCursor);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  // The article's layout: no line break after its last line, none after
  // the result's.
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("咱们的文稿\n十分好"));
  EXPECT_EQ(find<QLabel>(control::kCountLabel)->text(), q("伪原创：9字"));
  EXPECT_EQ(find<QPlainTextEdit>(control::kIntermediate)->toPlainText(), q("EN<我们的文章>\nEN<非常好>\n"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(api_.request_count(), 2);
}

TEST_F(WindowViewTest, WindowStaysResponsiveWhileTheApiHolds) {
  start();
  api_.never_answer();
  find<QPlainTextEdit>(control::kResult)->setPlainText(q("旧结果"));
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return api_.request_count() == 1; }, 5000));
  // The button is off, so a second click starts nothing; other buttons work.
  click(control::kRewriteButton);
  click(control::kClearButton);
  EXPECT_EQ(find<QPlainTextEdit>(control::kArticle)->toPlainText(), "");
  EXPECT_FALSE(rewrite_idle());
  EXPECT_FALSE(find<QPushButton>(control::kSettingsButton)->isEnabled());

  api_.stop();  // the held request ends without an answer; tries again find no server
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 15000));
  EXPECT_GE(api_.request_count(), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].text.startsWith(q("错误代码: -1\n错误信息: Http.GetStatus() = "))) << messages_[0].text.toStdString();
  EXPECT_EQ(messages_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("旧结果"));
}

TEST_F(WindowViewTest, CancelStopsTheRewriteAndKeepsThePreviousResult) {
  start();
  api_.never_answer();
  find<QPlainTextEdit>(control::kResult)->setPlainText(q("旧结果"));
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  EXPECT_FALSE(find<QPushButton>(control::kCancelButton)->isEnabled());
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return api_.request_count() == 1; }, 5000));
  EXPECT_TRUE(find<QPushButton>(control::kCancelButton)->isEnabled());
  QElapsedTimer timer;
  timer.start();
  click(control::kCancelButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 5000));
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("旧结果"));
  EXPECT_EQ(find<QPlainTextEdit>(control::kArticle)->toPlainText(), q("你好"));
  EXPECT_EQ(find<QLabel>(control::kStatusText)->text(), q("已取消"));
  EXPECT_FALSE(find<QPushButton>(control::kCancelButton)->isEnabled());
}

TEST_F(WindowViewTest, CharactersOutsideGbkSurviveTheRewrite) {
  start();
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("𠮷野家😀\n\n\u3000\u3000我们"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("𠮷野家😀\n\n\u3000\u3000咱们"));
  // A character outside GBK counts as one, two bytes: 𠮷野家😀 8 bytes, two
  // line breaks 4, two full-width blanks and 咱们 8; half of 20.
  EXPECT_EQ(find<QLabel>(control::kCountLabel)->text(), q("伪原创：10字"));
}

TEST_F(WindowViewTest, RejectedRewriteIsShownToTheUser) {
  test::write_file(settings_.credentials_path(), "{\"AppID\":\"20240001\",\"SecretKey\":\"bad\"}");
  start(false);
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].text.startsWith(q("错误代码: 54001\n错误信息: Invalid Sign\n\n")));
  EXPECT_TRUE(messages_[0].text.contains(q("多余空格")));
  EXPECT_EQ(app_->model().text(control::kIntermediate), gbk("错误代码: 54001\r\n错误信息: Invalid Sign"));
}

TEST_F(WindowViewTest, CredentialsDialogTrimsAndSaves) {
  start(false);
  bool seen = false;
  dialog_action_ = [&](QDialog& dialog) {
    seen = true;
    auto* app_id = dialog.findChild<QLineEdit*>("AppIDInput");
    auto* secret = dialog.findChild<QLineEdit*>("SecretKeyInput");
    auto* show_secret = dialog.findChild<QCheckBox*>("ShowSecretKey");
    ASSERT_TRUE(app_id && secret && show_secret);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    show_secret->click();
    EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);
    app_id->setText(QString(" ") + kAppId + "  ");
    secret->setText(QString("\t") + kSecret + " ");
    dialog.findChild<QDialogButtonBox*>("DialogButtons")->button(QDialogButtonBox::Ok)->click();
  };
  click(control::kSettingsButton);
  ASSERT_TRUE(seen);
  EXPECT_EQ(find<QLineEdit>(control::kAppId)->text(), kAppId);
  EXPECT_EQ(find<QLineEdit>(control::kSecretKey)->text(), kSecret);
  std::string file = test::read_file(settings_.credentials_path());
  EXPECT_NE(file.find(std::string("\"") + kSecret + "\""), std::string::npos) << file;

  // With the saved keys a rewrite goes through.
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("你好"));

  // Cancel changes nothing.
  dialog_action_ = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("AppIDInput")->setText("other");
    dialog.reject();
  };
  click(control::kSettingsButton);
  EXPECT_EQ(find<QLineEdit>(control::kAppId)->text(), kAppId);
}

TEST_F(WindowViewTest, StartUpShowsTheWindowBeforeTheAnnouncementArrives) {
  test::FakeService service({200, ""}, {200, "%E6%AC%A2%E8%BF%8E"}, 300);
  settings_.service_base_url = service.base_url();
  start();
  EXPECT_TRUE(app_->view().isVisible());
  EXPECT_EQ(find<QLabel>(control::kAnnouncement)->text(), q("公告："));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>(control::kAnnouncement)->text() == q("公告：欢迎"); },
                              10000));
  EXPECT_EQ(service.requests(), 2);
}

TEST_F(WindowViewTest, AnnouncementMarkupIsShownAsPlainText) {
  // <b>hi</b>, percent-encoded as the service sends it.
  test::FakeService service({200, ""}, {200, "%3Cb%3Ehi%3C%2Fb%3E"});
  settings_.service_base_url = service.base_url();
  start();
  auto* label = find<QLabel>(control::kAnnouncement);
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() != q("公告："); }, 10000));
  EXPECT_EQ(label->text(), q("公告：<b>hi</b>"));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(WindowViewTest, CredentialsFileAtStartUp) {
  // A read-only file is only read: nothing is due to be saved, so no box.
  const std::string good = "{\"AppID\":\"1\",\"SecretKey\":\"2\"}";
  test::write_file(settings_.credentials_path(), good);
  ASSERT_EQ(chmod(settings_.credentials_path().c_str(), 0444), 0);
  start(false);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(test::read_file(settings_.credentials_path()), good);
  app_.reset();

  // One that cannot be parsed is named in an error box and kept.
  ASSERT_EQ(chmod(settings_.credentials_path().c_str(), 0600), 0);
  const std::string cut = good.substr(0, 20);
  test::write_file(settings_.credentials_path(), cut);
  start(false);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, q("RegistrationKey.txt 无法读取：JSON内容不完整"));
  EXPECT_EQ(messages_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(test::read_file(settings_.credentials_path()), cut);
}

TEST_F(WindowViewTest, FreshMachineIsAskedForKeysOnceAndPointedAtTheSettingsButton) {
  // The first start (no credentials file) opens the settings dialog by itself.
  int dialogs = 0;
  dialog_action_ = [&](QDialog& dialog) {
    ++dialogs;
    EXPECT_NE(dialog.findChild<QLineEdit*>("AppIDInput"), nullptr);
    dialog.reject();
  };
  start(false);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(messages_.empty());

  // A rewrite without keys sends nothing: a box names the "设置" button, and
  // then the dialog opens, where the keys go in.
  dialog_action_ = [&](QDialog& dialog) {
    ++dialogs;
    dialog.findChild<QLineEdit*>("AppIDInput")->setText(kAppId);
    dialog.findChild<QLineEdit*>("SecretKeyInput")->setText(kSecret);
    dialog.findChild<QDialogButtonBox*>("DialogButtons")->button(QDialogButtonBox::Ok)->click();
  };
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  click(control::kRewriteButton);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].text.startsWith(q("尚未填写 AppID 和密钥，无法改写。"))) << messages_[0].text.toStdString();
  EXPECT_TRUE(messages_[0].text.contains(q("“设置”按钮")));
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(api_.request_count(), 0);

  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("你好"));
  EXPECT_EQ(messages_.size(), 1u);

  // The file exists now: the next start asks nothing.
  app_.reset();
  start(false);
  EXPECT_EQ(dialogs, 2);
}

TEST_F(WindowViewTest, ClosingQuitsWithZeroAndTheExitRoutineRunsOnce) {
  start();
  app_->view().close();
  EXPECT_EQ(quit_codes_, std::vector<int>{0});
  app_->run_exit_routine();
  app_->run_exit_routine();
  EXPECT_EQ(app_->exit_routine_runs(), 1);
}

}  // namespace
}  // namespace yz
