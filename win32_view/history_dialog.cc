/*
 * Builds the history dialog on a Form and keeps it in step with the store. The constructor lays
 * out the search box, the list, a status label and the buttons, binds their commands and loads the
 * first list. Every change to the search text calls reload, which refills entries_ from the store
 * and rebuilds the list in the same order, so a list row's index is its index in entries_. Open,
 * delete and export read the selected row indices and look their entries up there; delete reloads
 * afterwards so rows and entries_ stay aligned.
 */
#include "win32_view/history_dialog.h"

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "win32_view/folder_chooser.h"
#include "win32_view/form.h"
#include "win32_view/wide_text.h"
#include "win32_view/win32_services.h"
#include "window/history_export.h"
#include "window/history_title.h"

namespace yz {
namespace {

// Ids run on from 100: the list is 101, open 102, delete 103, export 104.
enum : int { kSearchId = 100, kListId, kOpenId, kDeleteId, kExportId };

// A negative originality shows "-"; otherwise one decimal and a percent sign, e.g. 87.46 gives
// "87.5%".
std::string originality_cell(double originality) {
  if (originality < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", originality);
  return text;
}

class HistoryDialog {
 public:
  // The client area is 640 x 420, and every control below is placed in its coordinates.
  HistoryDialog(HWND owner, HistoryStore& store, std::function<void(const HistoryEntry&)> open)
      : form_(owner, "历史", 640, 420), store_(store), open_(std::move(open)) {
    search_ = form_.line_edit("", 10, 10, 620, 24, kSearchId);
    // The cue banner shows only while the search box is empty.
    SendMessageW(search_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"搜索原文和结果"));
    list_ = form_.add(L"LISTBOX", "",
                      WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT,
                      10, 42, 620, 320, kListId, WS_EX_CLIENTEDGE);
    // 原创度 ends the row within the list's width.
    set_list_columns(list_, {200, 540});
    status_ = form_.label("", 10, 374, 270, 36);
    open_button_ = form_.button("打开", 294, 384, 80, 26, kOpenId);
    delete_button_ = form_.button("删除", 380, 384, 80, 26, kDeleteId);
    export_button_ = form_.button("导出...", 466, 384, 80, 26, kExportId);
    // With id IDCANCEL this button is the one Form presses for Escape and the close box, so all
    // three end the run.
    form_.button("关闭", 552, 384, 80, 26, IDCANCEL);
    // Each keystroke in the search box runs a new store search.
    form_.on_command(kSearchId, [this](int code) {
      if (code == EN_CHANGE) reload();
    });
    form_.on_command(kListId, [this](int code) {
      if (code == LBN_SELCHANGE) update_buttons();
      if (code == LBN_DBLCLK) open_selected();
    });
    form_.on_command(kOpenId, [this](int) { open_selected(); });
    form_.on_command(kDeleteId, [this](int) { delete_selected(); });
    form_.on_command(kExportId, [this](int) { export_selected(); });
    // The first load runs with an empty search, listing the newest entries up to
    // kHistoryListLimit.
    reload();
  }

  void run() { form_.run(); }

 private:
  // The list is emptied and refilled from entries_, so row indices always match. The status then
  // shows the search's error, else the store's problem, else the row count, e.g. "12 条".
  void reload() {
    auto found = store_.search(trimmed_search(), kHistoryListLimit);
    entries_ = std::move(found.value);
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (const HistoryEntry& entry : entries_) {
      std::string first = history_title(entry.article);
      // Cancelled entries get "[已取消] "; any other outcome that is not success gets "[失败] ".
      if (entry.outcome != HistoryOutcome::kSuccess) {
        first = (entry.outcome == HistoryOutcome::kCancelled ? "[已取消] " : "[失败] ") + first;
      }
      // Time, title and originality are split by tabs, which the list's tab stops at 200 and 540
      // pixels turn into columns.
      const std::wstring row =
          widen(format_local_time(entry.time) + "\t" + first + "\t" + originality_cell(entry.originality));
      SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    if (!found.status.ok) {
      set_window_text(status_, found.status.message);
    } else if (!store_.problem().empty()) {
      set_window_text(status_, store_.problem());
    } else {
      set_window_text(status_, std::to_string(entries_.size()) + " 条");
    }
    update_buttons();
  }

  // Only spaces are trimmed, at both ends: "  猫 " becomes "猫", and all spaces give an empty
  // search.
  std::string trimmed_search() const {
    std::string text = window_text(search_);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
  }

  // Returns the selected row indices. The max keeps a negative count from sizing the vector, and
  // no indices are asked for when none are selected.
  std::vector<int> selected_rows() const {
    const int count = static_cast<int>(SendMessageW(list_, LB_GETSELCOUNT, 0, 0));
    std::vector<int> rows(static_cast<std::size_t>(std::max(0, count)));
    if (count > 0)
      SendMessageW(list_, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rows.data()));
    return rows;
  }

  // Open needs exactly one row and an open callback; delete needs a selection and an enabled store
  // that is not read-only; export needs only a selection.
  void update_buttons() {
    const std::size_t selected = selected_rows().size();
    EnableWindow(open_button_, selected == 1 && open_ != nullptr);
    EnableWindow(delete_button_, selected > 0 && store_.enabled() && !store_.read_only());
    EnableWindow(export_button_, selected > 0);
  }

  void open_selected() {
    const std::vector<int> rows = selected_rows();
    if (rows.size() != 1 || !open_) return;
    // The entry is handed over before the form ends with IDOK, so the dialog closes after each
    // open.
    open_(entries_[static_cast<std::size_t>(rows[0])]);
    form_.end(IDOK);
  }

  void delete_selected() {
    const std::vector<int> rows = selected_rows();
    if (rows.empty()) return;
    const std::string question =
        "删除选中的 " + std::to_string(rows.size()) + " 条历史记录？原文和结果将从历史文件中抹去。";
    // MB_DEFBUTTON2 makes the "no" answer the default, so a stray Enter deletes nothing.
    if (show_message_box(form_.window(), widen(question), L"历史", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES) {
      return;
    }
    std::string failure;
    // Removal stops at the first failure; entries removed before it stay removed.
    for (int row : rows) {
      auto removed = store_.remove(entries_[static_cast<std::size_t>(row)].id);
      if (!removed.status.ok) {
        failure = removed.status.message;
        break;
      }
    }
    // Reload comes first because it rewrites the status label; the failure message then replaces
    // the count.
    reload();
    if (!failure.empty()) set_window_text(status_, failure);
  }

  void export_selected() {
    const std::vector<int> rows = selected_rows();
    if (rows.empty()) return;
    const std::string folder = choose_folder(form_.window(), "导出到文件夹");
    // An empty folder returns without exporting anything.
    if (folder.empty()) return;
    set_window_text(status_, export_history_rows(entries_, rows, path_from_utf8(folder)).status);
  }

  // form_ is declared first, so it exists before the constructor body adds controls to it. store_
  // is only a reference: the dialog never owns the store.
  Form form_;
  HistoryStore& store_;
  std::function<void(const HistoryEntry&)> open_;
  std::vector<HistoryEntry> entries_;
  HWND search_ = nullptr, list_ = nullptr, status_ = nullptr, open_button_ = nullptr, delete_button_ = nullptr,
       export_button_ = nullptr;
};

}  // namespace

void run_history_dialog(HWND owner, HistoryStore& store, std::function<void(const HistoryEntry&)> open) {
  // The dialog is a temporary: run blocks until the form ends, and the dialog and its window go
  // away as the call returns.
  HistoryDialog(owner, store, std::move(open)).run();
}

}  // namespace yz
