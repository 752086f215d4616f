// Runs the program's modal dialogs (message boxes, the credentials dialog)
// with a hook for tests: a test installs a function that receives each dialog
// once it is shown, inspects it and closes it, so nothing waits for a person.
// GUI thread only.
#ifndef YANZHOU_QT_VIEW_DIALOG_HOOK_H_
#define YANZHOU_QT_VIEW_DIALOG_HOOK_H_

#include <functional>

class QDialog;

namespace yz {

// Empty: none. The hook runs inside the dialog's own event loop; a dialog it
// leaves open is rejected after it returns, so a test cannot hang on one.
void set_modal_dialog_hook(std::function<void(QDialog&)> hook);

// dialog.exec(), with the hook (if any) called once the dialog runs.
int exec_modal(QDialog& dialog);

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_DIALOG_HOOK_H_
