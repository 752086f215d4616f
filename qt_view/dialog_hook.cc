/*
 * Holds one process-wide test hook and runs modal dialogs through exec(), passing each dialog to
 * the hook once the dialog's event loop is running.
 */
#include "qt_view/dialog_hook.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace yz {
namespace {

std::function<void(QDialog&)>& installed_hook() {
  static std::function<void(QDialog&)> hook;
  return hook;
}

}  // namespace

void set_modal_dialog_hook(std::function<void(QDialog&)> hook) { installed_hook() = std::move(hook); }

int exec_modal(QDialog& dialog) {
  if (std::function<void(QDialog&)> hook = installed_hook()) {
    // The hook may destroy the dialog, and the guard then turns null.
    QPointer<QDialog> guard(&dialog);
    QTimer::singleShot(0, &dialog, [guard, hook] {
      if (!guard) return;
      hook(*guard);
      if (guard && guard->isVisible()) guard->reject();
    });
  }
  return dialog.exec();
}

}  // namespace yz
