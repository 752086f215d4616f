#include "qt_view/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMetaObject>

#include "core/ui_text.h"
#include "qt_view/dialog_hook.h"
#include "text/code_page.h"
#include "text/line_breaks.h"

namespace yz {

QString to_qstring(std::string_view gbk_text) {
  std::u16string units = to_utf16_units(gbk_text, kCodePageGbk);
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

std::string from_qstring(const QString& text) {
  return from_utf16_units(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())),
      kCodePageGbk);
}

void QtMessageBoxes::show(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) {
  QMessageBox::Icon qt_icon = QMessageBox::NoIcon;
  if (icon == MessageIcon::kError) qt_icon = QMessageBox::Critical;
  if (icon == MessageIcon::kInformation) qt_icon = QMessageBox::Information;
  QString caption = title ? to_qstring(*title) : to_qstring(gbk("砚舟AI+ 文章智能伪原创"));
  QMessageBox box(qt_icon, caption, to_qstring(to_lf(text)), QMessageBox::Ok, parent_.data());
  box.setObjectName("MessageBox");
  // Error messages come from the API: show them as they are, never as markup.
  box.setTextFormat(Qt::PlainText);
  exec_modal(box);
}

bool QtMessageBoxes::ask(const std::string& text) {
  QMessageBox box(QMessageBox::Question, to_qstring(gbk("砚舟AI+ 文章智能伪原创")), to_qstring(to_lf(text)),
                  QMessageBox::Yes | QMessageBox::No, parent_.data());
  box.setObjectName("QuestionBox");
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return exec_modal(box) == QMessageBox::Yes;
}

void QtClipboard::set_text(const std::string& text) { QApplication::clipboard()->setText(to_qstring(to_lf(text))); }

QtBackgroundTasks::QtBackgroundTasks() : receiver_(std::make_unique<QObject>()) {}

QtBackgroundTasks::~QtBackgroundTasks() {
  threads_.join_all();
  // Continuations still queued for the receiver die with it.
  receiver_.reset();
}

void QtBackgroundTasks::run(std::function<Continuation()> work) {
  // The receiver outlives the threads: the destructor joins them first.
  QObject* receiver = receiver_.get();
  threads_.start(std::move(work), [receiver](Continuation continuation) {
    QMetaObject::invokeMethod(
        receiver,
        [continuation = std::move(continuation)] {
          if (continuation) continuation();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace yz

namespace yz {

void QtBackgroundTasks::post(std::function<void()> step) {
  // The receiver lives as long as this object; queued steps die with it.
  QMetaObject::invokeMethod(receiver_.get(), std::move(step), Qt::QueuedConnection);
}

}  // namespace yz
