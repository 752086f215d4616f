#include "qt_view/main_window_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include "window/controls.h"
#include "qt_view/batch_dialog.h"
#include "qt_view/credentials_dialog.h"
#include "qt_view/diff_highlight.h"
#include "core/engine_settings_file.h"
#include "qt_view/engine_settings_page.h"
#include "qt_view/history_dialog.h"
#include "qt_view/protected_terms_dialog.h"
#include "core/protected_terms_file.h"
#include "rewrite/article_format.h"
#include "rewrite/text_diff.h"
#include "qt_view/dialog_hook.h"
#include "qt_view/qt_services.h"
#include "core/ui_text.h"
#include "text/line_breaks.h"
#include "text/code_page.h"

namespace yz {
namespace {

enum class Kind { kLabel, kMultiLine, kSingleLine, kButton, kCombo, kProgress, kCheck };

struct ControlLayout {
  const char* name;
  Kind kind;
  int left, top, width, height;
};

// Each control's place and size in client pixels (x, y, width, height); the
// hidden carriers sit at top -1000, outside the client area.
constexpr ControlLayout kControls[] = {
    {control::kSourceCaption, Kind::kLabel, 8, 0, 80, 24},
    {control::kArticle, Kind::kMultiLine, 2, 25, 784, 127},
    {control::kClearButton, Kind::kButton, 2, 153, 92, 24},
    {control::kCountLabel, Kind::kLabel, 8, 176, 96, 24},
    {control::kRewriteButton, Kind::kButton, 648, 160, 136, 32},
    {control::kResult, Kind::kMultiLine, 3, 200, 782, 336},
    {control::kKeyword, Kind::kSingleLine, 3, 543, 72, 32},
    {control::kReplaceButton, Kind::kButton, 79, 543, 72, 32},
    {control::kReplacement, Kind::kSingleLine, 160, 543, 72, 32},
    {control::kAnnouncement, Kind::kLabel, 240, 544, 456, 32},
    {control::kCopyButton, Kind::kButton, 717, 540, 72, 40},
    {control::kAppId, Kind::kSingleLine, 8, -1000, 296, 24},
    {control::kSecretKey, Kind::kSingleLine, 8, -1000, 296, 24},
    {control::kSaveButton, Kind::kButton, 88, -1000, 80, 32},
    {control::kIntermediate, Kind::kMultiLine, 464, -1000, 200, 272},
    {control::kSourceLanguages, Kind::kCombo, 480, -1000, 128, 20},
    {control::kTargetLanguages, Kind::kCombo, 464, -1000, 128, 20},
    // In the free space at the right of the top row.
    {control::kSettingsButton, Kind::kButton, 726, 0, 60, 24},
    // The status line below the bottom row.
    {control::kProgress, Kind::kProgress, 8, 586, 300, 20},
    {control::kCancelButton, Kind::kButton, 316, 585, 60, 22},
    {control::kStatusText, Kind::kLabel, 384, 585, 400, 22},
    // The rest of the top row.
    {control::kProtectButton, Kind::kButton, 96, 0, 64, 24},
    {control::kDiffToggle, Kind::kCheck, 166, 0, 56, 24},
    {control::kStrengthChoice, Kind::kCombo, 226, 0, 150, 24},
    {control::kFormatChoice, Kind::kCombo, 382, 0, 100, 24},
    {control::kHistoryButton, Kind::kButton, 488, 0, 56, 24},
    {control::kBatchButton, Kind::kButton, 550, 0, 56, 24},
    // The originality beside the count.
    {control::kOriginality, Kind::kLabel, 108, 176, 140, 24},
};

// The window's default frame: the controls' 619 pixels and 28 more for the
// status line.
constexpr int kDesignLeft = 50, kDesignTop = 50, kDesignWidth = 800, kDesignHeight = 647;



}  // namespace

MainWindowView::MainWindowView(WindowModel& model, MainWindow& handlers, QWidget* parent)
    : QWidget(parent), model_(model), handlers_(handlers) {
  setObjectName("MainWindow");
  setWindowTitle(to_qstring(handlers_.title()));
  build();
  model_.set_listener([this](const std::string& control) { sync_from_model(control); });
  for (const ControlLayout& entry : kControls) sync_from_model(entry.name);
  handlers_.set_keys_needed_callback([this] { open_credentials_dialog(); });
}

MainWindowView::~MainWindowView() {
  model_.set_listener(nullptr);
  handlers_.set_keys_needed_callback(nullptr);
  if (busy_cursor_) QApplication::restoreOverrideCursor();
}

QSize MainWindowView::minimum_client_size() {
  int right = 0, bottom = 0;
  for (const ControlLayout& entry : kControls) {
    if (entry.top < 0) continue;
    right = std::max(right, entry.left + entry.width);
    bottom = std::max(bottom, entry.top + entry.height);
  }
  return QSize(right + 1, bottom + 1);
}

void MainWindowView::build() {
  for (const ControlLayout& entry : kControls) {
    QWidget* widget = nullptr;
    QString name = QString::fromUtf8(entry.name);
    switch (entry.kind) {
      case Kind::kLabel: {
        // The announcement comes from the network: never read it as markup.
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        widget = label;
        break;
      }
      case Kind::kMultiLine: {
        auto* edit = new QPlainTextEdit(this);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::white);
        edit->setPalette(palette);
        // Unicode both ways: a character outside GBK typed or pasted here
        // reaches the rewrite and comes back whole.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, name = std::string(entry.name)] {
          if (!syncing_) {
            model_.set_utf8_text_from_view(name, to_crlf(edit->toPlainText().toUtf8().toStdString()));
          }
        });
        widget = edit;
        break;
      }
      case Kind::kSingleLine: {
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textChanged, this, [this, name = std::string(entry.name)](const QString& text) {
          if (!syncing_) model_.set_text_from_view(name, from_qstring(text));
        });
        widget = edit;
        break;
      }
      case Kind::kButton:
        widget = new QPushButton(this);
        break;
      case Kind::kCombo:
        widget = new QComboBox(this);
        break;
      case Kind::kCheck: {
        auto* check = new QCheckBox(QString::fromUtf8(entry.name), this);
        connect(check, &QCheckBox::toggled, this, [this] { update_diff_highlight(); });
        widget = check;
        break;
      }
      case Kind::kProgress: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setFormat("%v/%m");
        widget = bar;
        break;
      }
    }
    widget->setObjectName(name);
    widget->setGeometry(entry.left, entry.top, entry.width, entry.height);
    widgets_[entry.name] = widget;
  }

  auto* announcement = static_cast<QLabel*>(widgets_[control::kAnnouncement]);
  QFont font = announcement->font();
  font.setPixelSize(29);
  font.setWeight(QFont::Normal);
  announcement->setFont(font);
  QPalette palette = announcement->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  announcement->setPalette(palette);

  auto wire = [this](const char* button, auto handler) {
    connect(static_cast<QPushButton*>(widgets_[button]), &QPushButton::clicked, this, handler);
  };
  wire(control::kRewriteButton, [this] { handlers_.rewrite(); });
  wire(control::kReplaceButton, [this] { handlers_.replace_keywords(); });
  wire(control::kCopyButton, [this] { handlers_.copy_result(); });
  wire(control::kClearButton, [this] { handlers_.clear_source(); });
  wire(control::kSaveButton, [this] { handlers_.save_credentials(); });
  wire(control::kSettingsButton, [this] { open_credentials_dialog(); });
  wire(control::kCancelButton, [this] { handlers_.cancel_rewrite(); });
  wire(control::kProtectButton, [this] { open_protected_terms_dialog(); });
  wire(control::kHistoryButton, [this] { open_history_dialog(); });
  wire(control::kBatchButton, [this] {
    BatchDialog dialog(handlers_.service(), this);
    exec_modal(dialog);
  });

  // The strength and the format go with every rewrite from now on.
  auto* strength = static_cast<QComboBox*>(widgets_[control::kStrengthChoice]);
  strength->addItem(QString::fromUtf8("强度1：中→英→中"));
  strength->addItem(QString::fromUtf8("强度2：中→英→日→中"));
  strength->addItem(QString::fromUtf8("强度3：中→英→德→日→中"));
  auto* format = static_cast<QComboBox*>(widgets_[control::kFormatChoice]);
  for (ArticleFormat kind : {ArticleFormat::kText, ArticleFormat::kHtml, ArticleFormat::kMarkdown}) {
    format->addItem(QString::fromUtf8(std::string(article_format_display_name(kind))));
  }
  auto choose = [this, strength, format] {
    RewriteRequest options;
    options.strength = strength->currentIndex() + 1;
    options.format = static_cast<ArticleFormat>(format->currentIndex());
    handlers_.set_request_options(options);
  };
  connect(strength, &QComboBox::currentIndexChanged, this, choose);
  connect(format, &QComboBox::currentIndexChanged, this, choose);
}

void MainWindowView::sync_from_model(const std::string& control) {
  auto it = widgets_.find(control);
  if (it == widgets_.end()) return;
  QWidget* widget = it->second;
  syncing_ = true;
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    QString wanted = QString::fromUtf8(to_lf(model_.utf8_text(control)));
    QString current = edit->toPlainText();
    if (current != wanted) {
      if (!current.isEmpty() && wanted.startsWith(current)) {
        // Appending keeps the view where it is and avoids re-laying out the whole text.
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(wanted.mid(current.size()));
      } else {
        edit->setPlainText(wanted);
      }
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    QString wanted = to_qstring(model_.text(control));
    if (line->text() != wanted) line->setText(wanted);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(QString::fromUtf8(model_.utf8_text(control)));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(to_qstring(model_.text(control)));
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    // "<done>/<expected>"; empty when no rewrite runs.
    const std::string text = model_.text(control);
    const std::size_t slash = text.find('/');
    int done = 0, expected = 1;
    if (slash != std::string::npos) {
      done = std::atoi(text.substr(0, slash).c_str());
      expected = std::max(1, std::atoi(text.substr(slash + 1).c_str()));
    }
    bar->setRange(0, expected);
    bar->setValue(std::min(done, expected));
    bar->setTextVisible(slash != std::string::npos);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget);
             combo && (control == control::kSourceLanguages || control == control::kTargetLanguages)) {
    // The language lists are the model's; the strength and format choices
    // are the view's own.
    combo->clear();
    for (const std::string& item : model_.items(control)) combo->addItem(to_qstring(item));
    combo->setCurrentIndex(model_.selection(control));
  }
  widget->setEnabled(model_.enabled(control));
  syncing_ = false;
  if (control == control::kResult) update_diff_highlight();
  if (control == control::kRewriteButton) update_busy_cursor();
}

void MainWindowView::update_diff_highlight() {
  auto* toggle = qobject_cast<QCheckBox*>(widgets_[control::kDiffToggle]);
  auto* result = qobject_cast<QPlainTextEdit*>(widgets_[control::kResult]);
  if (!toggle || !result) return;
  clear_diff_highlight(*result);
  if (!toggle->isChecked()) return;
  const std::string article = to_lf(model_.utf8_text(control::kArticle));
  const std::string shown = result->toPlainText().toStdString();
  show_diff_highlight(*result, shown, diff_texts(article, shown));
}

void MainWindowView::open_protected_terms_dialog() {
  const std::filesystem::path dir = handlers_.settings().config_dir;
  ProtectedTermsDialog dialog(load_protected_terms(dir), handlers_.user_settings().auto_protect, this);
  if (exec_modal(dialog) != QDialog::Accepted) return;
  UserSettings user = handlers_.user_settings();
  user.auto_protect = dialog.auto_protect();
  if (!save_protected_terms(dir, dialog.terms()) || !handlers_.set_user_settings(user)) {
    QtMessageBoxes(this).show(gbk("保存锁定词失败"), MessageIcon::kError, std::nullopt);
  }
}

void MainWindowView::open_history_dialog() {
  HistoryStore* store = handlers_.service().history();
  if (!store) {
    QtMessageBoxes(this).show(gbk("历史记录已关闭"), MessageIcon::kInformation, std::nullopt);
    return;
  }
  if (std::optional<std::string> problem = store->take_problem()) {
    QtMessageBoxes(this).show(utf8_to_gbk(*problem), MessageIcon::kError, std::nullopt);
  }
  HistoryDialog dialog(*store, this);
  dialog.set_open_handler([this](const HistoryEntry& entry) {
    model_.set_utf8_text(control::kArticle, to_crlf(entry.article));
    model_.set_utf8_text(control::kResult, to_crlf(entry.result));
  });
  exec_modal(dialog);
}

void MainWindowView::update_busy_cursor() {
  bool busy = !model_.enabled(control::kRewriteButton);
  if (busy == busy_cursor_) return;
  busy_cursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MainWindowView::open_credentials_dialog() {
  if (handlers_.rewrite_running()) return;
  CredentialsDialog dialog(model_.text(control::kAppId), model_.text(control::kSecretKey), this,
                           handlers_.user_settings());
  // The other engines and the fallback order, below the Baidu account.
  const std::filesystem::path engines_file = engine_settings_path(handlers_.settings().config_dir);
  auto* engines = new EngineSettingsPage({}, &dialog);
  engines->setObjectName("EngineSettings");
  engines->set_settings(load_engine_settings(engines_file).settings);
  if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) layout->insertWidget(layout->count() - 1, engines);
  if (exec_modal(dialog) == QDialog::Accepted) {
    if (!save_engine_settings(engines_file, engines->settings())) {
      QtMessageBoxes(this).show(gbk("保存引擎设置失败"), MessageIcon::kError, std::nullopt);
    }
    handlers_.set_credentials(dialog.app_id(), dialog.secret_key());
    const UserSettings chosen = dialog.user_settings();
    const UserSettings& before = handlers_.user_settings();
    if (chosen.tier != before.tier || chosen.custom_requests_per_second != before.custom_requests_per_second ||
        chosen.custom_max_chars != before.custom_max_chars) {
      if (!handlers_.set_user_settings(chosen)) {
        QtMessageBoxes(this).show(gbk("保存设置失败：") + utf8_to_gbk(user_settings_path(
                                                             handlers_.settings().config_dir)),
                                  MessageIcon::kError, std::nullopt);
      }
    }
  }
}

void MainWindowView::show_at_design_geometry() {
  const QSize minimum = minimum_client_size();
  move(kDesignLeft, kDesignTop);
  resize(kDesignWidth, kDesignHeight);
  show();
  // The frame is known only once the window is shown; fit the outer size to
  // the design where the frame allows, never cutting off a control.
  QRect frame = frameGeometry();
  int frame_width = frame.width() - width();
  int frame_height = frame.height() - height();
  QSize client(std::max(kDesignWidth - frame_width, minimum.width()),
               std::max(kDesignHeight - frame_height, minimum.height()));
  if (client != size()) resize(client);
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  handlers_.on_close();
}

}  // namespace yz
