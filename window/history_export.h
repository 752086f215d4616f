// Exporting entries of a history list as text files, as both history
// dialogs do: each entry's article and result (export_entry()) into one
// folder, in list order, and the status line the dialog shows afterwards.
// Writes files only; any thread.
#ifndef YANZHOU_WINDOW_HISTORY_EXPORT_H_
#define YANZHOU_WINDOW_HISTORY_EXPORT_H_

#include <filesystem>
#include <string>
#include <vector>

#include "core/history_store.h"

namespace yz {

struct HistoryExport {
  bool ok = true;
  int written = 0;     // entries whose two files were written
  std::string status;  // UTF-8: "已导出 2 条到 <folder>", or why it stopped
};

// Exports listed[row] for each of `rows` (indexes into `listed`, in the
// order given) into `folder`, which must exist; stops at the first entry
// that cannot be written, whose reason becomes the status. Rows outside the
// list are skipped.
HistoryExport export_history_rows(const std::vector<HistoryEntry>& listed, const std::vector<int>& rows,
                                  const std::filesystem::path& folder);

}  // namespace yz

#endif  // YANZHOU_WINDOW_HISTORY_EXPORT_H_
