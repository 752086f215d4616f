/*
 * Builds one widget per design control, names it and puts it at its design place, then keeps
 * widgets and the WindowModel in step both ways: sync_from_model copies a model change into its
 * widget, and signal lambdas copy the user's edits back unless syncing_ is set. Buttons and
 * choices call the MainWindow handlers, and the settings, protected-terms, history and batch
 * dialogs run modal from here. show_at_start learns the frame size and fixes base_, after which
 * place_controls rescales the layout on each resize. The constructor installs the model listener
 * and the keys-needed callback; the destructor removes both and pops a busy cursor still set.
 */
#include "qt_view/main_window_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "core/engine_settings_file.h"
#include "core/protected_terms_file.h"
#include "core/ui_text.h"
#include "qt_view/batch_dialog.h"
#include "qt_view/credentials_dialog.h"
#include "qt_view/dialog_hook.h"
#include "qt_view/diff_highlight.h"
#include "qt_view/history_dialog.h"
#include "qt_view/protected_terms_dialog.h"
#include "qt_view/qt_services.h"
#include "rewrite/article_format.h"
#include "rewrite/originality.h"
#include "rewrite/text_diff.h"
#include "text/code_page.h"
#include "text/line_breaks.h"
#include "translate/translate_settings.h"
#include "window/control_kinds.h"
#include "window/controls.h"

namespace yz {
namespace {

// The room the engine in use takes at the right end of the status line.
int engine_label_width() {
  // A linear search by name; 0 when no place carries that name, which leaves the status text
  // without a right margin.
  for (const ControlPlace& place : design_places()) {
    if (std::string_view(place.name) == control::kEngineInUse) return place.width;
  }
  return 0;
}

}  // namespace

MainWindowView::MainWindowView(WindowModel& model, MainWindow& handlers, QWidget* parent)
    : QWidget(parent), model_(model), handlers_(handlers) {
  setObjectName("MainWindow");
  setWindowTitle(to_qstring(handlers_.title()));
  build();
  // The listener is installed after build so that every notification finds its widget in widgets_.
  model_.set_listener([this](const std::string& control) { sync_from_model(control); });
  // One pass copies the model's current state into every widget; the progress text is synced on
  // its own because sync_from_model turns it into the progress bar's format rather than a widget
  // of its own.
  for (const ControlPlace& place : design_places()) sync_from_model(place.name);
  sync_from_model(control::kProgressText);
  handlers_.set_keys_needed_callback([this] { open_credentials_dialog(); });
}

MainWindowView::~MainWindowView() {
  // The model and the handlers outlive the view, so without this they would call into a destroyed
  // widget.
  model_.set_listener(nullptr);
  handlers_.set_keys_needed_callback(nullptr);
  // The override cursor is application-wide and stacked; a view destroyed mid-rewrite pops the one
  // update_busy_cursor pushed.
  if (busy_cursor_) QApplication::restoreOverrideCursor();
}

QSize MainWindowView::minimum_client_size() {
  // Qualified with yz:: because this static member has the same name as the layout function.
  const ClientSize size = yz::minimum_client_size();
  return QSize(size.width, size.height);
}

void MainWindowView::build() {
  for (const ControlPlace& entry : design_places()) {
    QWidget* widget = make_widget(entry.name);
    widget->setObjectName(QString::fromUtf8(entry.name));
    // Design geometry only; place_controls moves the widgets once the real client size is known.
    widget->setGeometry(entry.left, entry.top, entry.width, entry.height);
    widgets_[entry.name] = widget;
  }
  style_announcement();
  style_status_line();
  // These casts rely on control_kind giving kSingleLine for both names, so make_widget built a
  // QLineEdit.
  static_cast<QLineEdit*>(widgets_[control::kKeyword])->setPlaceholderText(QString::fromUtf8("查找"));
  static_cast<QLineEdit*>(widgets_[control::kReplacement])->setPlaceholderText(QString::fromUtf8("替换为"));
  watch_edits_for_diff();
  wire_buttons();
  wire_request_options();
}

QWidget* MainWindowView::make_widget(const char* name) {
  switch (control_kind(name)) {
    case ControlKind::kLabel: {
      // The announcement comes from the network: never read it as markup.
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    case ControlKind::kMultiLine:
      return make_text_box(name);
    case ControlKind::kSingleLine: {
      auto* edit = new QLineEdit(this);
      // The name is copied into the lambda as a std::string, so the connection does not depend on
      // the char pointer; syncing_ keeps text set by sync_from_model from being written back into
      // the model.
      connect(edit, &QLineEdit::textChanged, this, [this, name = std::string(name)](const QString& text) {
        if (!syncing_) model_.set_text_from_view(name, from_qstring(text));
      });
      return edit;
    }
    case ControlKind::kButton:
      return new QPushButton(this);
    case ControlKind::kCombo:
      return new QComboBox(this);
    case ControlKind::kCheck: {
      auto* check = new QCheckBox(QString::fromUtf8(name), this);
      check->setToolTip(QString::fromUtf8(diff_legend()));
      // Toggling redraws the marks at once instead of waiting for the timer.
      connect(check, &QCheckBox::toggled, this, [this] { update_diff_highlight(); });
      return check;
    }
    case ControlKind::kProgress: {
      auto* bar = new QProgressBar(this);
      // A range of 0 to 1 at value 0 shows an empty bar until a "<done>/<expected>" text arrives.
      bar->setRange(0, 1);
      bar->setValue(0);
      return bar;
    }
  }
  return nullptr;
}

QPlainTextEdit* MainWindowView::make_text_box(const char* name) {
  auto* edit = new QPlainTextEdit(this);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, Qt::white);
  edit->setPalette(palette);
  // Unicode both ways: a character outside GBK typed or pasted here
  // reaches the rewrite and comes back whole.
  connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, name = std::string(name)] {
    if (!syncing_) {
      // The model keeps "\r\n" line breaks, so the text is converted here; sync_from_model turns
      // it back with to_lf before comparing, which stops a round trip from looking like a change.
      model_.set_utf8_text_from_view(name, to_crlf(edit->toPlainText().toUtf8().toStdString()));
    }
  });
  return edit;
}

void MainWindowView::style_announcement() {
  auto* announcement = static_cast<QLabel*>(widgets_[control::kAnnouncement]);
  QFont font = announcement->font();
  font.setPixelSize(29);
  font.setWeight(QFont::Normal);
  announcement->setFont(font);
  QPalette palette = announcement->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  announcement->setPalette(palette);
}

void MainWindowView::style_status_line() {
  // The engine in use stands at the right end of the status line; the status
  // text leaves it that room.
  auto* engine = static_cast<QLabel*>(widgets_[control::kEngineInUse]);
  engine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The status text spans under the engine label, so the label is raised above it; the right
  // margin set below keeps the status text out of that room.
  engine->raise();
  widgets_[control::kStatusText]->setContentsMargins(0, 0, engine_label_width(), 0);
}

void MainWindowView::watch_edits_for_diff() {
  // While "对比" is ticked, an edit of either box is marked anew once the
  // typing pauses.
  diff_timer_ = new QTimer(this);
  diff_timer_->setSingleShot(true);
  // Single-shot and restarted on every edit, so a burst of typing costs one diff 400 ms after the
  // last keystroke.
  diff_timer_->setInterval(400);
  connect(diff_timer_, &QTimer::timeout, this, [this] { update_diff_highlight(); });
  for (const char* box : {control::kArticle, control::kResult}) {
    connect(static_cast<QPlainTextEdit*>(widgets_[box]), &QPlainTextEdit::textChanged, this, [this] {
      // Changes made by sync_from_model are skipped because it calls update_diff_highlight itself.
      if (!syncing_ && static_cast<QCheckBox*>(widgets_[control::kDiffToggle])->isChecked()) diff_timer_->start();
    });
  }
}

void MainWindowView::wire_buttons() {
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
    // A new dialog on the stack for each click, alive only while exec_modal runs.
    BatchDialog dialog(handlers_.service(), this);
    exec_modal(dialog);
  });
}

void MainWindowView::wire_request_options() {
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
    // The strength is the 1-based item index: "强度1" at index 0 gives 1, "强度3" at index 2 gives 3.
    options.strength = strength->currentIndex() + 1;
    // The cast relies on the items being added in the order of the enum's values.
    options.format = static_cast<ArticleFormat>(format->currentIndex());
    handlers_.set_request_options(options);
  };
  connect(strength, &QComboBox::currentIndexChanged, this, choose);
  connect(format, &QComboBox::currentIndexChanged, this, choose);
}

void MainWindowView::sync_from_model(const std::string& control) {
  if (control == control::kProgressText) {
    // Shown by the progress control.
    auto* bar = static_cast<QProgressBar*>(widgets_[control::kProgress]);
    // The text has no "%p", "%v" or "%m" for the bar to replace.
    bar->setFormat(QString::fromUtf8(model_.utf8_text(control)));
    return;
  }
  if (control == control::kAnnouncement) {
    show_announcement();
    return;
  }
  auto it = widgets_.find(control);
  if (it == widgets_.end()) return;
  QWidget* widget = it->second;
  // Set around every widget update so that their change signals do not write the same text back
  // into the model.
  syncing_ = true;
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    QString wanted = QString::fromUtf8(to_lf(model_.utf8_text(control)));
    QString current = edit->toPlainText();
    if (current != wanted) {
      // For example, a box holding "ab" while the model holds "abcd" gets only "cd" inserted; an
      // empty box or any other difference replaces the whole text.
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
    // Comparing first avoids resetting the cursor and emitting textChanged when nothing changed.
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
      // "3/10" gives range 0 to 10 at value 3; "12/10" caps the value at 10; "3/0" gives expected
      // 1 and value 1; text without a slash gives range 0 to 1 at value 0 with the text hidden.
      // atoi reads a non-number as 0.
      done = std::atoi(text.substr(0, slash).c_str());
      expected = std::max(1, std::atoi(text.substr(slash + 1).c_str()));
    }
    bar->setRange(0, expected);
    bar->setValue(std::min(done, expected));
    bar->setTextVisible(slash != std::string::npos);
    bar->setFormat(QString::fromUtf8(model_.utf8_text(control::kProgressText)));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget);
             combo && (control == control::kSourceLanguages || control == control::kTargetLanguages)) {
    // The language lists are the model's; the strength and format choices
    // are the view's own.
    combo->clear();
    // The list is cleared and refilled, then the model's selection index is applied.
    for (const std::string& item : model_.items(control)) combo->addItem(to_qstring(item));
    combo->setCurrentIndex(model_.selection(control));
  }
  // Reached by every widget found, including the check box and the two view-owned combos, which
  // have no branch above.
  widget->setEnabled(model_.enabled(control));
  // Cleared before the two calls below; neither writes into the model.
  syncing_ = false;
  if (control == control::kResult || control == control::kArticle) update_diff_highlight();
  // The rewrite button's enabled state doubles as the busy flag: disabled means a rewrite runs.
  if (control == control::kRewriteButton) update_busy_cursor();
}

void MainWindowView::show_announcement() {
  auto* label = static_cast<QLabel*>(widgets_[control::kAnnouncement]);
  // The caption alone ("公告：") says nothing: the label shows only with an
  // announcement, cut to its width with "…", the whole text in its tooltip.
  const QString text = QString::fromUtf8(model_.utf8_text(control::kAnnouncement));
  // Both a blank text and the bare caption hide the label and drop its tooltip.
  const bool empty = text.trimmed() == QString::fromUtf8("公告：") || text.trimmed().isEmpty();
  label->setVisible(!empty);
  label->setToolTip(empty ? QString() : text);
  // Elided to the label's current width, which is why place_controls calls this after every
  // resize.
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
}

void MainWindowView::update_diff_highlight() {
  auto* toggle = qobject_cast<QCheckBox*>(widgets_[control::kDiffToggle]);
  auto* article = qobject_cast<QPlainTextEdit*>(widgets_[control::kArticle]);
  auto* result = qobject_cast<QPlainTextEdit*>(widgets_[control::kResult]);
  // Returns quietly if any of the three widgets is missing or of another type.
  if (!toggle || !article || !result) return;
  // A direct call covers any edit the timer was waiting for.
  diff_timer_->stop();
  clear_diff_highlight(*article);
  // Old marks go first, so unticking "对比" or an empty result leaves both boxes plain.
  clear_diff_highlight(*result);
  if (!toggle->isChecked()) return;
  const std::string article_text = article->toPlainText().toStdString();
  const std::string result_text = result->toPlainText().toStdString();
  if (result_text.empty()) return;
  // Marked as 原创度 counts: a changed comma or line break is no rewritten text.
  const TextDiff diff = originality_diff(article_text, result_text);
  show_diff_highlight(*article, article_text, diff, DiffSide::kArticle);
  show_diff_highlight(*result, result_text, diff, DiffSide::kResult);
}

void MainWindowView::open_protected_terms_dialog() {
  const std::filesystem::path dir = handlers_.settings().config_folder();
  ProtectedTermsDialog dialog(load_protected_terms(dir), handlers_.user_settings().auto_protect, this);
  // A rejected dialog leaves the terms file and the settings untouched.
  if (exec_modal(dialog) != QDialog::Accepted) return;
  UserSettings user = handlers_.user_settings();
  user.auto_protect = dialog.auto_protect();
  // The terms are saved first; if that fails the settings are not saved, and one message covers
  // either failure.
  if (!save_protected_terms(dir, dialog.terms()) || !handlers_.set_user_settings(user)) {
    QtMessageBoxes(this).show(gbk("保存锁定词失败"), MessageIcon::kError, std::nullopt);
  }
}

void MainWindowView::open_history_dialog() {
  HistoryStore* store = handlers_.service().history();
  // A null store means history is switched off.
  if (!store) {
    QtMessageBoxes(this).show(gbk("历史记录已关闭"), MessageIcon::kInformation, std::nullopt);
    return;
  }
  // A problem the store reports is shown before the dialog opens; the dialog still opens
  // afterwards.
  if (std::optional<std::string> problem = store->take_problem()) {
    QtMessageBoxes(this).show(utf8_to_gbk(*problem), MessageIcon::kError, std::nullopt);
  }
  HistoryDialog dialog(*store, this);
  dialog.set_open_handler([this](const HistoryEntry& entry) {
    // Converted with to_crlf to the line breaks the model keeps for both boxes.
    model_.set_utf8_text(control::kArticle, to_crlf(entry.article));
    model_.set_utf8_text(control::kResult, to_crlf(entry.result));
  });
  exec_modal(dialog);
}

void MainWindowView::update_busy_cursor() {
  bool busy = !model_.enabled(control::kRewriteButton);
  // Acting only on a change pairs each setOverrideCursor with exactly one restoreOverrideCursor;
  // busy_cursor_ records the pair for the destructor.
  if (busy == busy_cursor_) return;
  busy_cursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MainWindowView::open_credentials_dialog() {
  // While a rewrite runs the keys, engines and limits are left alone.
  if (handlers_.rewrite_running()) return;
  const Settings& settings = handlers_.settings();
  const std::filesystem::path engines_file = engine_settings_path(settings.config_folder());
  CredentialsDialog dialog(model_.text(control::kAppId), model_.text(control::kSecretKey), this,
                           handlers_.user_settings(), load_engine_settings(engines_file).settings,
                           settings.translate_url.value_or(kDefaultTranslateEndpoint));
  if (exec_modal(dialog) != QDialog::Accepted) return;
  // A failed save is reported, but the keys and user settings below are still applied.
  if (!save_engine_settings(engines_file, dialog.engine_settings())) {
    QtMessageBoxes(this).show(gbk("保存引擎设置失败"), MessageIcon::kError, std::nullopt);
  }
  handlers_.set_credentials(dialog.app_id(), dialog.secret_key());
  const UserSettings chosen = dialog.user_settings();
  const UserSettings& before = handlers_.user_settings();
  // Only a change in tier or either custom limit causes a save; other fields of chosen are not
  // written here.
  if (chosen.tier != before.tier || chosen.custom_requests_per_second != before.custom_requests_per_second ||
      chosen.custom_max_chars != before.custom_max_chars) {
    if (!handlers_.set_user_settings(chosen)) {
      QtMessageBoxes(this).show(gbk("保存设置失败：") + utf8_to_gbk(user_settings_path(settings.config_dir)),
                                MessageIcon::kError, std::nullopt);
    }
  }
  // Both are shown again because the engine or the keys may have changed.
  handlers_.show_engine_in_use();
  handlers_.show_month_usage();
}

void MainWindowView::show_at_start(const StartSize& start) {
  const QSize minimum = minimum_client_size();
  setMinimumSize(minimum);
  if (!start.keep_shown_size) {
    move(kDefaultWindowLeft, kDefaultWindowTop);
    resize(kDefaultWindowSize.width, kDefaultWindowSize.height);
  }
  show();
  // The frame is known only once the window is shown. The client area of
  // the default outer size is where the controls stand at their design
  // positions; the window shows at that size unless it has another.
  const QRect frame = frameGeometry();
  const int frame_width = frame.width() - width();
  const int frame_height = frame.height() - height();
  // With the 800 x 647 default outer size and a frame adding 16 by 39, base_ becomes 784 x 608,
  // raised to the minimum client size if that is larger.
  base_ = {std::max(kDefaultWindowSize.width - frame_width, minimum.width()),
           std::max(kDefaultWindowSize.height - frame_height, minimum.height())};
  if (!start.keep_shown_size) {
    QSize client = base_client_size();
    // A remembered size is grown to the minimum in each dimension, so a too-small saved size
    // cannot hide controls.
    if (start.remembered.isValid()) client = start.remembered.expandedTo(minimum);
    if (client != size()) resize(client);
    // Maximized after the resize, so the normal geometry restored later is the remembered size.
    if (start.maximized) showMaximized();
  }
  // base_ has just changed, so the controls are placed anew for it.
  place_controls();
}

void MainWindowView::place_controls() {
  // places_for scales the design places from base_ to the current client size.
  const std::vector<ControlPlace> places = places_for(base_, ClientSize{width(), height()});
  for (const ControlPlace& place : places) {
    QWidget* widget = widgets_[place.name];
    const QRect wanted(place.left, place.top, place.width, place.height);
    // Setting only changed geometries avoids needless moves and repaints on every resize.
    if (widget->geometry() != wanted) widget->setGeometry(wanted);
  }
  show_announcement();
}

void MainWindowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_controls();
}

void MainWindowView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Back in the window after a rewrite elsewhere (the command line, the
  // local API): the month's use is read again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) handlers_.show_month_usage();
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  if (remember_size_) {
    // When maximized or full screen, the normal geometry is stored, so the next start restores
    // that size plus the maximized flag.
    const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    handlers_.remember_window_size(normal.width(), normal.height(), isMaximized());
  }
  handlers_.on_close();
}

}  // namespace yz
