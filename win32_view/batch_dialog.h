// The "批量" dialog of the Win32 view: many article files rewritten into one
// output folder (see batch_rewrite.h): files and folders added through the
// system's choosers (folders through folder_chooser.h), the output folder,
// "覆盖已有结果", a list with each file's state (a running file's with its
// percent), start and cancel. While a batch runs, one bar shows it over all
// files and another the file that reported last: its requests, percent and
// time left (batch_progress.h, as the Qt view shows them).
//
// The batch runs on a thread of the dialog's own; its state changes reach
// the list as posted steps on the GUI thread. Closing the dialog cancels a
// running batch and waits for it (at most one request's time). GUI thread
// only; `service` must outlive the call.
#ifndef YANZHOU_WIN32_VIEW_BATCH_DIALOG_H_
#define YANZHOU_WIN32_VIEW_BATCH_DIALOG_H_

#include <windows.h>

#include "core/rewrite_service.h"

namespace yz {

void run_batch_dialog(HWND owner, RewriteService& service);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_BATCH_DIALOG_H_
