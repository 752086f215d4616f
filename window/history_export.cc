/*
 * Writes each chosen history row's entry into a folder, counting the entries written.
 */
#include "window/history_export.h"

#include "platform/file_io.h"

namespace yz {

HistoryExport export_history_rows(const std::vector<HistoryEntry>& listed, const std::vector<int>& rows,
                                  const std::filesystem::path& folder) {
  HistoryExport done;
  for (int row : rows) {
    // Skips out-of-range rows without failing; a failed write stops the loop and returns its
    // message.
    if (row < 0 || static_cast<std::size_t>(row) >= listed.size()) continue;
    auto exported = export_entry(listed[static_cast<std::size_t>(row)], folder);
    if (!exported.status.ok) {
      done.ok = false;
      done.status = exported.status.message;
      return done;
    }
    ++done.written;
  }
  done.status = "已导出 " + std::to_string(done.written) + " 条到 " + path_to_utf8(folder);
  return done;
}

}  // namespace yz
