// The real window under the offscreen platform: geometry, wiring, the
// rewrite against the local fake API, the credentials dialog, start-up and
// closing.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_settings_file.h"
#include "core/ui_text.h"
#include "core/user_settings.h"
#include "qt_view/dialog_hook.h"
#include "qt_view/diff_highlight.h"
#include "qt_view/engine_settings_page.h"
#include "qt_view/qt_services.h"
#include "qt_view/window_app.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/temp_dir.h"
#include "text/code_page.h"
#include "window/controls.h"

namespace yz {
namespace {

// The keys that start() writes and that the fake API is built with; the rejected-rewrite test
// shows that a file with another secret gets error 54001 back.
constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

// The source literals are UTF-8, so Chinese expectations go through fromUtf8 before they are
// compared with widget text.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// One message box as the hook saw it, kept so tests can check its text, title and icon after the
// box has been accepted.
struct SeenMessage {
  QString text;
  QString title;
  QMessageBox::Icon icon;
};

// Each test gets a running fake translate API, a fresh config folder and a dialog hook. The window
// is only built when a test calls start(), so a test can first change settings_ or write files
// that start-up then finds.
class WindowViewTest : public ::testing::Test {
 protected:
  // The ASSERT ends the test if the fake API cannot start. The folder and URL go into settings_
  // here because WindowApp receives settings_ in start().
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    settings_.config_dir = dir_.path().string();
    settings_.translate_url = api_.endpoint_url();
    // Message boxes are recorded and accepted by the hook itself. Any other dialog goes to
    // dialog_action_ if the test set one; otherwise the hook does nothing with it.
    set_modal_dialog_hook([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        messages_.push_back({box->text(), box->windowTitle(), box->icon()});
        box->accept();
      } else if (dialog_action_) {
        dialog_action_(dialog);
      }
    });
  }
  // The window is destroyed first, while the hook is still installed. The hook is then cleared
  // because its lambda captures this fixture, which no longer exists after the test.
  void TearDown() override {
    app_.reset();
    set_modal_dialog_hook(nullptr);
  }

  // Passing false leaves the credentials file as the test made it, or absent; the fresh-machine,
  // bad-key and read-only tests rely on that.
  void start(bool with_credentials = true) {
    if (with_credentials) {
      test::write_file(settings_.credentials_path(),
                       std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
    }
    // The quit callback only records the exit code, so the close test can read it.
    app_ = std::make_unique<WindowApp>(settings_, [this](int code) { quit_codes_.push_back(code); });
    app_->start();
  }

  // Looks a widget up by object name below the main view. A missing name adds a failure that names
  // it, and null is returned.
  template <typename T>
  T* find(const char* name) {
    T* widget = app_->view().findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
  // The rewrite button is disabled while a rewrite runs, so tests poll this through qWaitFor to
  // learn that the work has ended.
  bool rewrite_idle() { return find<QPushButton>(control::kRewriteButton)->isEnabled(); }

  // Serves translate requests signed with these two keys.
  FakeTranslateApi api_{kAppId, kSecret};
  test::TempDir dir_;
  Settings settings_;
  std::unique_ptr<WindowApp> app_;
  std::vector<SeenMessage> messages_;
  // Set per test to fill in, accept or reject the settings, lock-word and other dialogs that the
  // hook passes on.
  std::function<void(QDialog&)> dialog_action_;
  std::vector<int> quit_codes_;
};

// Checks each control's place and text against the design table, then the window's own frame,
// title and visibility, and the announcement label's font and colour.
TEST_F(WindowViewTest, EveryControlAtItsDesignPlaceWithItsText) {
  start();
  struct Expected {
    const char* name;
    QRect geometry;
    const char* text;  // nullptr: not checked
  };
  // Controls at top -1000 are built but moved out of the client area. They still hold live values,
  // so the AppID field shows the saved key.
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
      // The month's use, read from the history at start.
      {control::kStatusText, {384, 585, 400, 22}, "本月已用 0 / 50,000 字符"},
      {control::kEngineInUse, {654, 585, 130, 22}, "引擎：百度翻译"},
  };
  // Reads the text through whichever widget type the control is, and skips the comparison where
  // the table has nullptr.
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
  // The source list holds one entry more than the target list.
  EXPECT_EQ(find<QComboBox>(control::kSourceLanguages)->count(), 29);
  EXPECT_EQ(find<QComboBox>(control::kTargetLanguages)->count(), 28);

  MainWindowView& view = app_->view();
  EXPECT_TRUE(view.isVisible());
  // Frame geometry includes the frame: the 800 x 647 outer size placed at (50, 50).
  EXPECT_EQ(view.frameGeometry().topLeft(), QPoint(50, 50));
  EXPECT_EQ(view.frameGeometry().size(), QSize(800, 647));
  EXPECT_EQ(view.windowTitle(), q("砚舟AI+ 文章智能伪原创 V2.36"));
  // Every visible control lies wholly inside the client area.
  for (const Expected& c : controls) {
    QWidget* widget = find<QWidget>(c.name);
    // Only controls in the visible layout are checked. The ones parked at -1000 are skipped.
    if (c.geometry.top() >= 0) {
      EXPECT_TRUE(view.rect().contains(widget->geometry())) << c.name;
    }
  }
  // The settings button sits in the top row's free space, clear of the caption.
  QRect settings_button = find<QWidget>(control::kSettingsButton)->geometry();
  EXPECT_TRUE(view.rect().contains(settings_button));
  // The article box starts at y 25 and the caption ends at x 8 + 80 = 88, so these bounds keep the
  // button clear of both.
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
  // keyClicks sends real key events, so the editor-to-model wiring is exercised, not just
  // setPlainText.
  QTest::keyClicks(article, "abc");
  EXPECT_EQ(app_->model().text(control::kArticle), "abc");
  click(control::kClearButton);
  EXPECT_EQ(article->toPlainText(), "");

  // Typed text reaches the model with "\r\n" line breaks.
  result->setPlainText(q("苹果很好\n苹果很甜"));
  // gbk() gives the model's byte form. The single "\n" in the editor becomes "\r\n" there.
  EXPECT_EQ(app_->model().text(control::kResult), gbk("苹果很好\r\n苹果很甜"));
  find<QLineEdit>(control::kKeyword)->setText(q("苹果"));
  find<QLineEdit>(control::kReplacement)->setText(q("香蕉"));
  // Every occurrence is replaced: both 苹果 become 香蕉.
  click(control::kReplaceButton);
  EXPECT_EQ(result->toPlainText(), q("香蕉很好\n香蕉很甜"));

  click(control::kCopyButton);
  EXPECT_EQ(QApplication::clipboard()->text(), q("香蕉很好\n香蕉很甜"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, q("复制成功"));
  EXPECT_EQ(messages_[0].title, q("提示"));
  EXPECT_EQ(messages_[0].icon, QMessageBox::NoIcon);

  find<QLineEdit>(control::kKeyword)->clear();
  // With an empty keyword nothing is replaced, and an error box titled 错误 appears instead.
  click(control::kReplaceButton);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].text, q("最少要写点什么吧？"));
  EXPECT_EQ(messages_[1].title, q("错误"));

  // The AppID field is off-screen but still wired. Set writes the credentials file at once.
  find<QLineEdit>(control::kAppId)->setText("777");
  click(control::kSaveButton);
  EXPECT_NE(test::read_file(settings_.credentials_path()).find("\"777\""), std::string::npos);
  EXPECT_EQ(api_.request_count(), 0);  // none of these talks to the API
}

TEST_F(WindowViewTest, RewriteRunsOffTheGuiThreadAndFillsTheResult) {
  start();
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("我们的文章\n非常好"));
  click(control::kRewriteButton);
  // Right after click() returns, the button is already off and the busy cursor is set. The answer
  // is only taken in while qWaitFor runs the event loop.
  EXPECT_FALSE(rewrite_idle());
  EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor, Qt::BusyCursor);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  // The article's layout: no line break after its last line, none after
  // the result's.
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("咱们的文稿\n十分好"));
  // The count is bytes over two. Five characters of 2 bytes, one "\r\n" of 2 and three characters
  // of 2 give 18, so 9.
  EXPECT_EQ(find<QLabel>(control::kCountLabel)->text(), q("伪原创：9字"));
  // The intermediate box shows the fake API's form of each article line. The whole rewrite took
  // two API requests.
  EXPECT_EQ(find<QPlainTextEdit>(control::kIntermediate)->toPlainText(), q("EN<我们的文章>\nEN<非常好>\n"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(api_.request_count(), 2);
}

TEST_F(WindowViewTest, WindowStaysResponsiveWhileTheApiHolds) {
  start();
  // never_answer holds the request open, so the rewrite stays in progress for the steps below.
  api_.never_answer();
  find<QPlainTextEdit>(control::kResult)->setPlainText(q("旧结果"));
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  click(control::kRewriteButton);
  // Waiting until the request has arrived makes sure the rewrite is under way before the other
  // clicks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return api_.request_count() == 1; }, 5000));
  // The button is off, so a second click starts nothing; other buttons work.
  click(control::kRewriteButton);
  click(control::kClearButton);
  EXPECT_EQ(find<QPlainTextEdit>(control::kArticle)->toPlainText(), "");
  EXPECT_FALSE(rewrite_idle());
  // The settings button is disabled too while a rewrite is in progress.
  EXPECT_FALSE(find<QPushButton>(control::kSettingsButton)->isEnabled());

  api_.stop();  // the held request ends without an answer; tries again find no server
  // The longer wait leaves room for the retries that follow the stop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 15000));
  EXPECT_GE(api_.request_count(), 1);
  ASSERT_EQ(messages_.size(), 1u);
  // A failed transport shows as error code -1, with the HTTP status in the text of a critical box.
  // The previous result is left untouched.
  EXPECT_TRUE(messages_[0].text.startsWith(q("错误代码: -1\n错误信息: Http.GetStatus() = ")))
      << messages_[0].text.toStdString();
  EXPECT_EQ(messages_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("旧结果"));
}

TEST_F(WindowViewTest, CancelStopsTheRewriteAndKeepsThePreviousResult) {
  start();
  api_.never_answer();
  find<QPlainTextEdit>(control::kResult)->setPlainText(q("旧结果"));
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  // Cancel is enabled only while a rewrite runs.
  EXPECT_FALSE(find<QPushButton>(control::kCancelButton)->isEnabled());
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return api_.request_count() == 1; }, 5000));
  EXPECT_TRUE(find<QPushButton>(control::kCancelButton)->isEnabled());
  QElapsedTimer timer;
  timer.start();
  // Cancel must not wait for the held request. Within a second the button is idle again, no box
  // appears, both texts are unchanged and the status line says 已取消.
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
  // The text has a supplementary-plane character and an emoji, which GBK cannot hold, plus
  // full-width blanks. All of them must come back unchanged, with only 我们 rewritten.
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("𠮷野家😀\n\n\u3000\u3000我们"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("𠮷野家😀\n\n\u3000\u3000咱们"));
  // A character outside GBK counts as one, two bytes: 𠮷野家😀 8 bytes, two
  // line breaks 4, two full-width blanks and 咱们 8; half of 20.
  EXPECT_EQ(find<QLabel>(control::kCountLabel)->text(), q("伪原创：10字"));
}

TEST_F(WindowViewTest, RejectedRewriteIsShownToTheUser) {
  // Written by hand with a wrong secret, and start(false) is used so start() does not overwrite it
  // with the good keys.
  test::write_file(settings_.credentials_path(), "{\"AppID\":\"20240001\",\"SecretKey\":\"bad\"}");
  start(false);
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("你好"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  ASSERT_EQ(messages_.size(), 1u);
  // The box shows the code and the message, then a hint about extra spaces. The intermediate box
  // holds only the code and the message, joined by "\r\n".
  EXPECT_TRUE(messages_[0].text.startsWith(q("错误代码: 54001\n错误信息: Invalid Sign\n\n")));
  EXPECT_TRUE(messages_[0].text.contains(q("多余空格")));
  EXPECT_EQ(app_->model().text(control::kIntermediate), gbk("错误代码: 54001\r\n错误信息: Invalid Sign"));
}

TEST_F(WindowViewTest, CredentialsDialogTrimsAndSaves) {
  start(false);
  bool seen = false;
  // Runs inside the modal dialog through the hook and must end the dialog itself, here with Ok.
  dialog_action_ = [&](QDialog& dialog) {
    seen = true;
    auto* app_id = dialog.findChild<QLineEdit*>("AppIDInput");
    auto* secret = dialog.findChild<QLineEdit*>("SecretKeyInput");
    auto* show_secret = dialog.findChild<QCheckBox*>("ShowSecretKey");
    ASSERT_TRUE(app_id && secret && show_secret);
    // The secret is masked until the check box is ticked.
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    show_secret->click();
    EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);
    // Blanks and tabs around the values are trimmed: " 20240001  " is saved as "20240001".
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
  // The fake API's round trip leaves 你好 as it is, so the result equals the article.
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
  // The service gets two prepared replies and an extra argument of 300. The window is visible and
  // the announcement still bare right after start(), so start() does not wait for the service. The
  // text arrives later through the event loop.
  test::FakeService service({200, ""}, {200, "%E6%AC%A2%E8%BF%8E"}, 300);
  settings_.service_base_url = service.base_url();
  start();
  EXPECT_TRUE(app_->view().isVisible());
  EXPECT_EQ(find<QLabel>(control::kAnnouncement)->text(), q("公告："));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>(control::kAnnouncement)->text() == q("公告：欢迎"); }, 10000));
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
  // Plain-text format makes the label show the tags literally rather than as bold text.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(WindowViewTest, CredentialsFileAtStartUp) {
  // A read-only file is only read: nothing is due to be saved, so no box.
  const std::string good = "{\"AppID\":\"1\",\"SecretKey\":\"2\"}";
  test::write_file(settings_.credentials_path(), good);
  // The file is made read-only. Start-up only reads it: no box appears and the bytes stay the
  // same.
  ASSERT_EQ(chmod(settings_.credentials_path().c_str(), 0444), 0);
  start(false);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(test::read_file(settings_.credentials_path()), good);
  app_.reset();

  // One that cannot be parsed is named in an error box and kept.
  ASSERT_EQ(chmod(settings_.credentials_path().c_str(), 0600), 0);
  // The first 20 characters, {"AppID":"1","Secret, stop in the middle of a key name. Start-up
  // reports incomplete JSON and leaves the file as it was.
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
  // The rejected dialog writes no file, and no box follows.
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
  // Without keys no request is sent. The hook records the box naming the settings button, then the
  // dialog opens and this action fills in and saves the keys.
  click(control::kRewriteButton);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].text.startsWith(q("尚未填写 AppID 和密钥，无法改写。"))) << messages_[0].text.toStdString();
  EXPECT_TRUE(messages_[0].text.contains(q("“设置”按钮")));
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(api_.request_count(), 0);

  // The keys are saved now, so this click rewrites without a new box.
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  EXPECT_EQ(find<QPlainTextEdit>(control::kResult)->toPlainText(), q("你好"));
  EXPECT_EQ(messages_.size(), 1u);

  // The file exists now: the next start asks nothing.
  app_.reset();
  // The dialog saved the file, so this start opens no dialog and the count stays at 2.
  start(false);
  EXPECT_EQ(dialogs, 2);
}

TEST_F(WindowViewTest, ClosingQuitsWithZeroAndTheExitRoutineRunsOnce) {
  start();
  // Closing reports exit code 0 through the quit callback. The exit routine counts its runs, and
  // the second call adds none.
  app_->view().close();
  EXPECT_EQ(quit_codes_, std::vector<int>{0});
  app_->run_exit_routine();
  app_->run_exit_routine();
  EXPECT_EQ(app_->exit_routine_runs(), 1);
}

// ---- a window that grows ----

TEST_F(WindowViewTest, TheTextBoxesTakeTheRoomOfALargerWindowAndItsSizeIsKept) {
  start();
  MainWindowView& view = app_->view();
  // The client area of the default outer size (less the platform's frame).
  const QSize base = view.base_client_size();
  ASSERT_EQ(view.size(), base);
  // The design is stretched by 600 x 353 to check how the extra room is shared out.
  const int dx = 600, dy = 353;
  view.resize(base.width() + dx, base.height() + dy);
  // Integer division splits the extra height: 353 * 2 / 5 = 141 goes to the article box and 212 to
  // the result box. Controls between the boxes move down 141, and those at the bottom move the
  // full 353.
  const int up = dy * 2 / 5, down = dy - up;  // the article box's share, the result box's
  struct Expected {
    const char* name;
    QRect geometry;
  };
  // Right-hand controls move by dx and the wide ones grow by dx. Left-hand controls keep their x.
  const Expected controls[] = {
      {control::kSourceCaption, {8, 0, 80, 24}},
      {control::kSettingsButton, {726 + dx, 0, 60, 24}},
      {control::kArticle, {2, 25, 784 + dx, 127 + up}},
      {control::kClearButton, {2, 153 + up, 92, 24}},
      {control::kRewriteButton, {648 + dx, 160 + up, 136, 32}},
      {control::kResult, {3, 200 + up, 782 + dx, 336 + down}},
      {control::kKeyword, {3, 543 + dy, 72, 32}},
      {control::kReplaceButton, {79, 543 + dy, 72, 32}},
      {control::kCopyButton, {717 + dx, 540 + dy, 72, 40}},
      {control::kProgress, {8, 586 + dy, 300, 20}},
      {control::kStatusText, {384, 585 + dy, 400 + dx, 22}},
      {control::kEngineInUse, {654 + dx, 585 + dy, 130, 22}},
      {control::kIntermediate, {464, -1000, 200, 272}},
  };
  for (const Expected& c : controls) EXPECT_EQ(find<QWidget>(c.name)->geometry(), c.geometry) << c.name;

  // Back to the default size: back to the design's places.
  view.resize(base);
  EXPECT_EQ(find<QWidget>(control::kResult)->geometry(), QRect(3, 200, 782, 336));
  EXPECT_EQ(find<QWidget>(control::kCopyButton)->geometry(), QRect(717, 540, 72, 40));

  // Closed at 1200 x 900, the next start opens at that size.
  view.resize(1200, 900);
  view.close();
  const UserSettings stored = load_user_settings(settings_.config_dir).settings;
  EXPECT_EQ(stored.window_width, 1200);
  EXPECT_EQ(stored.window_height, 900);
  app_.reset();
  start();
  EXPECT_EQ(app_->view().size(), QSize(1200, 900));
  EXPECT_EQ(find<QWidget>(control::kCopyButton)->geometry(),
            QRect(717 + 1200 - base.width(), 540 + 900 - base.height(), 72, 40));
}

// ---- the settings dialog ----

class SettingsDialogTest : public WindowViewTest {
 protected:
  // Helpers for the dialog handed to the hook. stored_engine reads the engine file back from disk,
  // so checks see what was saved, not what the dialog shows.
  EngineSettingsPage* engines(QDialog& dialog) { return dialog.findChild<EngineSettingsPage*>("EngineSettings"); }
  void press_ok(QDialog& dialog) {
    dialog.findChild<QDialogButtonBox*>("DialogButtons")->button(QDialogButtonBox::Ok)->click();
  }
  EngineId stored_engine() { return load_engine_settings(engine_settings_path(settings_.config_dir)).settings.engine; }
};

TEST_F(SettingsDialogTest, LookingAtAPageChoosesNothingAndTheStatusLineNamesTheChoice) {
  start();
  auto* engine_label = find<QLabel>(control::kEngineInUse);
  EXPECT_EQ(engine_label->text(), q("引擎：百度翻译"));

  dialog_action_ = [&](QDialog& dialog) {
    // Only the shown page changes. The engine choice stays 百度翻译, so Ok keeps Baidu.
    engines(dialog)->pages()->setCurrentIndex(1);  // Youdao's page, only looked at
    EXPECT_EQ(engines(dialog)->engine_choice()->currentText(), q("百度翻译"));
    press_ok(dialog);
  };
  click(control::kSettingsButton);
  EXPECT_EQ(stored_engine(), EngineId::kBaidu);
  EXPECT_EQ(engine_label->text(), q("引擎：百度翻译"));

  dialog_action_ = [&](QDialog& dialog) {
    EXPECT_EQ(engines(dialog)->pages()->currentIndex(), 0);
    // Choosing index 2 in the combo also switches the pages to 2. Ok then stores Tencent and the
    // status line names it.
    engines(dialog)->engine_choice()->setCurrentIndex(2);  // chosen: its page shows
    EXPECT_EQ(engines(dialog)->pages()->currentIndex(), 2);
    press_ok(dialog);
  };
  click(control::kSettingsButton);
  EXPECT_EQ(stored_engine(), EngineId::kTencent);
  EXPECT_EQ(engine_label->text(), q("引擎：腾讯翻译"));
  // The next opening shows the chosen engine.
  dialog_action_ = [&](QDialog& dialog) {
    EXPECT_EQ(engines(dialog)->engine_choice()->currentText(), q("腾讯翻译"));
    dialog.reject();
  };
  click(control::kSettingsButton);
}

TEST_F(SettingsDialogTest, BaiduIsTestedWithTheKeysAsTypedAndTheDialogKeepsItsSize) {
  start(false);  // a fresh machine: no keys saved
  std::vector<std::pair<bool, QString>> outcomes;
  bool seen = false;
  dialog_action_ = [&](QDialog& dialog) {
    // Dialogs without the engine page are left alone here.
    if (dialog.findChild<EngineSettingsPage*>("EngineSettings") == nullptr) return;
    seen = true;
    EngineSettingsPage* page = engines(dialog);
    const QSize size = dialog.size();
    // The spy records each test_finished emission. wait() runs the event loop until one comes or
    // 10 s pass; returning early leaves outcomes short, so the ASSERT below fails.
    QSignalSpy finished(page, &EngineSettingsPage::test_finished);
    // The keys are tested as typed and not saved: the AppID with a leading blank and a wrong
    // secret.
    dialog.findChild<QLineEdit*>("AppIDInput")->setText(QString(" ") + kAppId);
    dialog.findChild<QLineEdit*>("SecretKeyInput")->setText("typo");
    page->test_button(EngineId::kBaidu)->click();
    if (!finished.wait(10000)) return;
    outcomes.emplace_back(finished.at(0).at(0).toBool(), page->test_result_text());
    EXPECT_EQ(dialog.size(), size);
    dialog.findChild<QLineEdit*>("SecretKeyInput")->setText(kSecret);
    page->test_button(EngineId::kBaidu)->click();
    if (!finished.wait(10000)) return;
    outcomes.emplace_back(finished.at(1).at(0).toBool(), page->test_result_text());
    // Each tab is shown in turn, and none may change the dialog's size.
    for (int tab = 0; tab < page->pages()->count(); ++tab) {
      page->pages()->setCurrentIndex(tab);
      EXPECT_EQ(dialog.size(), size) << tab;
    }
    dialog.reject();  // a test saves nothing
  };
  click(control::kSettingsButton);
  ASSERT_TRUE(seen);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0].first);
  EXPECT_TRUE(outcomes[0].second.startsWith(q("测试失败：Invalid Sign"))) << outcomes[0].second.toStdString();
  // The failure text must not echo the typed secret.
  EXPECT_FALSE(outcomes[0].second.contains("typo"));
  EXPECT_TRUE(outcomes[1].first);
  EXPECT_EQ(outcomes[1].second, q("测试成功：你好 → EN<你好>"));
  EXPECT_EQ(api_.request_count(), 2);
  // The AppID is sent trimmed. The two requests are the two test presses.
  EXPECT_EQ(api_.last_request().field("appid"), kAppId);
  // Rejecting the dialog saved nothing, so no credentials file exists.
  EXPECT_FALSE(std::filesystem::exists(settings_.credentials_path()));
}

// Button texts without Latin letters, a mnemonic such as "(&Y)" aside.
QStringList latin_button_texts(QWidget& widget) {
  QStringList found;
  // Removes "(&X)" groups and lone ampersands. "是(&Y)" becomes "是" and passes, while "&Yes"
  // becomes "Yes" and is reported.
  const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
  for (QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
    QString text = button->text();
    text.remove(mnemonic);
    // Two Latin letters in a row count as untranslated text. The button's unmodified text is what
    // gets reported.
    if (text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")))) found << button->text();
  }
  return found;
}

TEST_F(WindowViewTest, StandardButtonsAndTheFileChooserSpeakChinese) {
  start();
  std::vector<QString> titles;
  std::vector<QStringList> texts;
  std::vector<QStringList> latin;
  dialog_action_ = [&](QDialog& dialog) {
    titles.push_back(dialog.windowTitle());
    QStringList shown;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) shown << button->text();
    texts.push_back(shown);
    latin.push_back(latin_button_texts(dialog));
    dialog.reject();
  };
  // This hook replaces the fixture's. Message boxes now go to dialog_action_ too and are rejected,
  // not recorded, so all four dialogs are captured in order.
  set_modal_dialog_hook([&](QDialog& dialog) { dialog_action_(dialog); });
  click(control::kSettingsButton);                     // settings
  click(control::kProtectButton);                      // 锁定词
  click(control::kCopyButton);                         // a message box
  QtMessageBoxes(&app_->view()).ask(gbk("继续吗？"));  // a question
  ASSERT_EQ(texts.size(), 4u);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(latin[i].isEmpty()) << titles[i].toStdString() << ": " << latin[i].join(", ").toStdString();
  }
  // Index 0 is the settings dialog, 2 the copy box and 3 the question. The lock-word dialog is
  // only checked for Latin text.
  EXPECT_TRUE(texts[0].contains(q("确定")) && texts[0].contains(q("取消"))) << texts[0].join(",").toStdString();
  EXPECT_TRUE(texts[2].contains(q("确定"))) << texts[2].join(",").toStdString();
  EXPECT_TRUE(texts[3].join(",").contains(q("是")) && texts[3].join(",").contains(q("否")))
      << texts[3].join(",").toStdString();

  // Qt's own file chooser, as 批量 and 历史's 导出 open it.
  QFileDialog chooser(&app_->view(), q("导出到文件夹"));
  // The non-native chooser is used so that Qt's own widgets and their translations are checked.
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::Directory);
  chooser.show();
  EXPECT_TRUE(latin_button_texts(chooser).isEmpty()) << latin_button_texts(chooser).join(", ").toStdString();
  QStringList labels;
  for (QLabel* label : chooser.findChildren<QLabel*>()) labels << label->text();
  // Qt's English labels for the chooser's fields, none of which may remain.
  EXPECT_FALSE(labels.join("").contains(QRegularExpression(QStringLiteral("Look in|File name|Files of type"))))
      << labels.join(" | ").toStdString();
}

// ---- progress, 对比, the small things ----

TEST_F(WindowViewTest, TheProgressBarSaysThePercentAndTheTimeLeft) {
  start();
  int looks = 0;
  const ProgressEstimate::Clock::time_point zero{};
  // The first clock reading is the zero point and each later one is 3 s on, so any time the
  // estimate measures is 3 s. The expected text puts step 1 of 2 at 50% with 3 seconds left.
  app_->handlers().set_clock([&] { return looks++ == 0 ? zero : zero + std::chrono::seconds(3); });
  auto* bar = find<QProgressBar>(control::kProgress);
  QStringList shown;
  // The callback reads the bar's text at each progress report, so every text shown along the way
  // is collected.
  app_->handlers().set_progress_callback([&](const RewriteProgress&) { shown << bar->text(); });
  find<QPlainTextEdit>(control::kArticle)->setPlainText(q("我们的文章"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  EXPECT_TRUE(shown.contains(q("1/2 · 50% · 约剩 3 秒"))) << shown.join(" | ").toStdString();
  // Once the rewrite is done, the bar hides its text again.
  EXPECT_FALSE(bar->isTextVisible());
}

// Collects the text under each extra selection painted in that side's highlight colour. Other
// selections are ignored.
std::vector<QString> marks(const QPlainTextEdit& editor, DiffSide side) {
  std::vector<QString> out;
  for (const QTextEdit::ExtraSelection& s : editor.extraSelections()) {
    if (s.format.background().color() == diff_highlight_colour(side)) out.push_back(s.cursor.selectedText());
  }
  return out;
}

TEST_F(WindowViewTest, CompareMarksTheArticleAndTheResult) {
  start();
  auto* article = find<QPlainTextEdit>(control::kArticle);
  auto* result = find<QPlainTextEdit>(control::kResult);
  auto* toggle = find<QCheckBox>(control::kDiffToggle);
  EXPECT_TRUE(toggle->toolTip().contains(q("红色")) && toggle->toolTip().contains(q("绿色")));
  article->setPlainText(q("我们的文章\n非常好"));
  click(control::kRewriteButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rewrite_idle(); }, 10000));
  ASSERT_EQ(result->toPlainText(), q("咱们的文稿\n十分好"));
  // Marks are drawn when the toggle is switched on, after the result is in.
  toggle->setChecked(true);
  const std::vector<QString> removed = marks(*article, DiffSide::kArticle);
  const std::vector<QString> added = marks(*result, DiffSide::kResult);
  ASSERT_FALSE(removed.empty());
  ASSERT_FALSE(added.empty());
  QString removed_text, added_text;
  for (const QString& m : removed) removed_text += m;
  for (const QString& m : added) added_text += m;
  // Marked character by character, as 原创度 counts: what stayed ("们",
  // "的", "文", "好") is marked on neither side.
  for (const QString& kept : {q("们"), q("的"), q("文"), q("好")}) {
    EXPECT_FALSE(removed_text.contains(kept)) << removed_text.toStdString();
    EXPECT_FALSE(added_text.contains(kept)) << added_text.toStdString();
  }
  for (const QString& gone : {q("我"), q("章"), q("非常")}) {
    EXPECT_TRUE(removed_text.contains(gone)) << removed_text.toStdString();
  }
  for (const QString& put : {q("咱"), q("稿"), q("十分")}) {
    EXPECT_TRUE(added_text.contains(put)) << added_text.toStdString();
  }
  // Readable on white: the marks differ clearly from the white boxes.
  for (DiffSide side : {DiffSide::kArticle, DiffSide::kResult}) {
    EXPECT_LT(diff_highlight_colour(side).lightness(), 220);
  }
  // Switching the toggle off removes every mark.
  toggle->setChecked(false);
  EXPECT_TRUE(marks(*article, DiffSide::kArticle).empty());
  EXPECT_TRUE(marks(*result, DiffSide::kResult).empty());

  // Other punctuation and line breaks alone are no rewritten text: no mark.
  article->setPlainText(q("我们的文章，非常好。\n第二段"));
  result->setPlainText(q("我们的文章, 非常好!\n\n第二段 "));
  toggle->setChecked(true);
  EXPECT_TRUE(marks(*article, DiffSide::kArticle).empty());
  EXPECT_TRUE(marks(*result, DiffSide::kResult).empty());
}

TEST_F(WindowViewTest, ALongAnnouncementIsCutWithItsWholeTextInTheTooltip) {
  const std::string long_text = "欢迎使用砚舟，本月起新增批量改写和历史记录功能，详情请见网站首页的说明";
  std::string encoded;
  // Percent-encodes every UTF-8 byte with uppercase hex. A byte 0xAB becomes "%AB": c >> 4 is 10
  // and c & 15 is 11.
  for (unsigned char c : long_text) {
    static const char kHex[] = "0123456789ABCDEF";
    encoded += '%';
    encoded += kHex[c >> 4];
    encoded += kHex[c & 15];
  }
  test::FakeService service({200, ""}, {200, encoded});
  settings_.service_base_url = service.base_url();
  start();
  auto* label = find<QLabel>(control::kAnnouncement);
  EXPECT_TRUE(label->isHidden());  // no announcement yet: no empty caption
  ASSERT_TRUE(QTest::qWaitFor([&] { return !label->toolTip().isEmpty(); }, 10000));
  EXPECT_FALSE(label->isHidden());
  EXPECT_EQ(label->toolTip(), q("公告：") + QString::fromStdString(long_text));
  // The label text is cut to its width and ends in "…" (U+2026). The tooltip keeps the whole
  // announcement.
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
  // A wider window shows more of it.
  const int shown = label->text().size();
  // The label widens with the window, so the new cut keeps more characters.
  app_->view().resize(1400, 647);
  EXPECT_GT(label->text().size(), shown);
}

TEST_F(WindowViewTest, TheKeywordBoxesSayWhichIsWhich) {
  start();
  EXPECT_EQ(find<QLineEdit>(control::kKeyword)->placeholderText(), q("查找"));
  EXPECT_EQ(find<QLineEdit>(control::kReplacement)->placeholderText(), q("替换为"));
  // service_base_url is left unset here, and the label stays hidden.
  EXPECT_TRUE(find<QLabel>(control::kAnnouncement)->isHidden());  // no service, no announcement
}

}  // namespace
}  // namespace yz
