// The "历史" dialog of the Win32 view: the stored rewrites in a list (time,
// first line, 原创度), newest first, with a search box over articles and
// results, and buttons to open an entry back into the window, delete
// entries and export the selected ones as text files into a folder chosen
// with folder_chooser.h ("导出到文件夹"). It reads and changes the store it is given; it never closes or
// replaces it. GUI thread only.
#ifndef YANZHOU_WIN32_VIEW_HISTORY_DIALOG_H_
#define YANZHOU_WIN32_VIEW_HISTORY_DIALOG_H_

#include <windows.h>

#include <functional>

#include "core/history_store.h"

namespace yz {

// At most this many entries are listed (the newest, or the newest found).
inline constexpr int kHistoryListLimit = 500;

// Runs the dialog; `open` receives the entry (its full texts) the user
// opens with "打开" or a double click, and the dialog closes.
void run_history_dialog(HWND owner, HistoryStore& store, std::function<void(const HistoryEntry&)> open);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_HISTORY_DIALOG_H_
