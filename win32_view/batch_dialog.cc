/*
 * Runs the modal batch dialog: the user adds files and folders, picks an output folder and starts
 * a BatchRewrite on a worker thread. inputs_ keeps what the user added. files_ is the expanded
 * list shown one row per file, and start replaces it with the batch's own plan. The worker's
 * per-file changes and the batch's progress reports are posted to the GUI thread through
 * post_back_. There apply_change and apply_progress update files_, the BatchProgress and both
 * bars, and finish joins the worker and re-enables the controls. running_ gates every posted step,
 * so steps that arrive while no batch runs are dropped.
 */
#include "win32_view/batch_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_rewrite.h"
#include "win32_view/folder_chooser.h"
#include "win32_view/form.h"
#include "win32_view/wide_text.h"
#include "win32_view/win32_services.h"
#include "window/batch_progress.h"

namespace yz {
namespace {

// These are control ids: kAddFolderId through kStopId follow 100 in order, from 101 to 106.
enum : int { kAddFilesId = 100, kAddFolderId, kOutDirId, kForceId, kListId, kStartId, kStopId };

std::string file_name_of(const std::string& path) {
  return narrow(std::filesystem::path(widen(path)).filename().wstring());
}

// The article files the user picks; empty when cancelled.
std::vector<std::string> choose_files(HWND owner) {
  // The 32768 wide characters hold the folder and every name of a large multiple selection. A
  // selection too long for the buffer makes GetOpenFileNameW fail, and the function then returns
  // the empty list.
  std::wstring buffer(32768, L'\0');
  OPENFILENAMEW open = {};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner;
  open.lpstrFilter = L"文章 (*.txt;*.html;*.htm;*.md;*.markdown)\0*.txt;*.html;*.htm;*.md;*.markdown\0所有文件\0*.*\0";
  open.lpstrFile = buffer.data();
  open.nMaxFile = static_cast<DWORD>(buffer.size());
  open.lpstrTitle = L"添加文章";
  open.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&open)) return {};
  // One file: its full path. Several: the folder, then each name, each
  // ended by a zero, the list by two.
  std::vector<std::wstring> parts;
  // Walks the zero-separated strings until it reaches the empty one that ends the list.
  for (const wchar_t* part = buffer.c_str(); *part != L'\0'; part += std::wcslen(part) + 1) parts.push_back(part);
  std::vector<std::string> files;
  if (parts.size() == 1) {
    files.push_back(narrow(parts[0]));
  } else {
    for (std::size_t i = 1; i < parts.size(); ++i) {
      // Example: the parts "C:\a", "x.txt" and "y.md" give "C:\a\x.txt" and "C:\a\y.md".
      files.push_back(narrow((std::filesystem::path(parts[0]) / parts[i]).wstring()));
    }
  }
  return files;
}

class BatchDialog {
 public:
  BatchDialog(HWND owner, RewriteService& service) : form_(owner, "批量", 640, 470), service_(service) {
    add_files_ = form_.button("添加文件...", 10, 10, 100, 26, kAddFilesId);
    add_folder_ = form_.button("添加文件夹...", 116, 10, 110, 26, kAddFolderId);
    out_dir_button_ = form_.button("输出文件夹...", 232, 10, 110, 26, kOutDirId);
    out_dir_label_ = form_.label("（未选择输出文件夹）", 348, 14, 282, 20);
    force_ = form_.check_box("覆盖已有结果", false, 10, 42, 200, 22, kForceId);
    list_ = form_.add(L"LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 10,
                      68, 620, 270, kListId, WS_EX_CLIENTEDGE);
    // Tab stops at 360 and 520 pixels split each row into name, state and reason columns;
    // show_file joins the three with tabs.
    set_list_columns(list_, {360, 520});
    // A Win32 progress bar draws no text: each bar's text stands at its
    // right.
    overall_bar_ = form_.add(PROGRESS_CLASSW, "", 0, 10, 346, 460, 18);
    overall_text_ = form_.label("", 478, 346, 152, 18);
    file_label_ = form_.label("", 10, 372, 200, 18);
    file_bar_ = form_.add(PROGRESS_CLASSW, "", 0, 214, 372, 256, 18);
    file_text_ = form_.label("", 478, 372, 152, 18);
    status_ = form_.label("", 10, 398, 620, 20);
    start_ = form_.button("开始", 378, 434, 80, 26, kStartId);
    stop_ = form_.button("取消", 464, 434, 80, 26, kStopId);
    form_.button("关闭", 550, 434, 80, 26, IDCANCEL);

    form_.on_command(kAddFilesId, [this](int) {
      // Each click appends to inputs_, and relist rebuilds the shown list from all of them.
      for (std::string& file : choose_files(form_.window())) inputs_.push_back(std::move(file));
      relist();
    });
    form_.on_command(kAddFolderId, [this](int) {
      std::string folder = choose_folder(form_.window(), "添加文件夹");
      if (!folder.empty()) inputs_.push_back(std::move(folder));
      relist();
    });
    form_.on_command(kOutDirId, [this](int) {
      std::string folder = choose_folder(form_.window(), "输出到文件夹");
      if (folder.empty()) return;
      out_dir_ = std::move(folder);
      set_window_text(out_dir_label_, out_dir_);
      update_buttons();
    });
    form_.on_command(kStartId, [this](int) { start(); });
    form_.on_command(kStopId, [this](int) { cancel(); });
    // Closing cancels the batch first; after run returns, the destructor joins the worker.
    form_.on_command(IDCANCEL, [this](int) {
      cancel();
      form_.end(IDCANCEL);
    });
    update_buttons();
  }

  ~BatchDialog() {
    // The token is cancelled before the join so the worker stops at its next check instead of
    // working through every remaining file.
    cancel_.cancel();
    if (worker_.joinable()) worker_.join();
  }

  void run() { form_.run(); }

 private:
  void relist() {
    // Each row is added blank and then filled by show_file, which rewrites a row by its index.
    files_.clear();
    for (const std::string& input : expand_batch_inputs(inputs_)) {
      BatchFile file;
      file.input = input;
      files_.push_back(std::move(file));
    }
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
      show_file(i);
    }
    set_window_text(status_, "共 " + std::to_string(files_.size()) + " 个文件");
    update_buttons();
  }

  void show_file(std::size_t index) {
    const BatchFile& file = files_[index];
    const std::wstring row =
        widen(file_name_of(file.input) + "\t" + progress_.state_text(index, file) + "\t" + file.reason);
    const auto position = static_cast<WPARAM>(index);
    // A list box has no message that changes a row's text, so the row is deleted and inserted
    // again at the same index.
    SendMessageW(list_, LB_DELETESTRING, position, 0);
    SendMessageW(list_, LB_INSERTSTRING, position, reinterpret_cast<LPARAM>(row.c_str()));
  }

  void start() {
    if (running_) return;
    if (files_.empty()) {
      set_window_text(status_, "请先添加文件或文件夹");
      return;
    }
    if (out_dir_.empty()) {
      set_window_text(status_, "请先选择输出文件夹");
      return;
    }
    // Assigning to a joinable std::thread calls std::terminate, so any earlier worker is joined
    // first.
    if (worker_.joinable()) worker_.join();
    BatchOptions options;
    options.out_dir = out_dir_;
    options.force = is_checked(force_);
    batch_ = std::make_unique<BatchRewrite>(service_, inputs_, options);
    // The list as the batch planned it (a folder may have changed since).
    files_ = batch_->files();
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
      show_file(i);
    }
    // Each run gets a new token, so a cancel of the previous batch does not carry over to this
    // one.
    cancel_ = CancelToken();
    running_ = true;
    progress_.start(batch_->counts());
    set_window_text(status_, "改写中：0/" + std::to_string(files_.size()));
    set_window_text(file_label_, "");
    show_bar(file_bar_, file_text_, BatchProgress::Bar());
    show_bar(overall_bar_, overall_text_, progress_.overall());
    update_buttons();
    // Progress reports arrive on the worker thread; only the index and a copy of the report cross
    // to the GUI thread.
    batch_->set_progress_callback([this](std::size_t index, const RewriteProgress& progress) {
      post_back_.post([this, index, progress] { apply_progress(index, progress); });
    });
    // The worker captures a raw pointer to the batch and a copy of the token, instead of reading
    // batch_ and cancel_, which the GUI thread resets and reassigns.
    BatchRewrite* batch = batch_.get();
    CancelToken cancel = cancel_;
    worker_ = std::thread([this, batch, cancel] {
      const BatchCounts counts = batch->run(
          [this](std::size_t index, const BatchFile& file, const BatchCounts& counts) {
            post_back_.post([this, index, file, counts] { apply_change(index, file, counts); });
          },
          cancel);
      const bool cancelled = cancel.cancelled();
      // The cancelled flag is read on the worker and handed to finish together with the final
      // counts.
      post_back_.post([this, counts, cancelled] { finish(counts, cancelled); });
    });
  }

  void cancel() {
    if (!running_) return;
    cancel_.cancel();
    set_window_text(status_, "正在取消...");
    // Only the Stop button is disabled here: the batch keeps running until the worker sees the
    // token, and finish then re-enables the controls.
    EnableWindow(stop_, FALSE);
  }

  void apply_change(std::size_t index, const BatchFile& file, const BatchCounts& counts) {
    // Steps posted after finish, or with an index outside the planned list, are dropped.
    if (!running_ || index >= files_.size()) return;
    files_[index] = file;
    progress_.change(index, file, counts, BatchProgress::Clock::now());
    show_file(index);
    show_bar(overall_bar_, overall_text_, progress_.overall());
    // While a cancel is pending, the "正在取消..." status is left in place.
    if (!cancel_.cancelled()) set_window_text(status_, BatchProgress::running_status(counts));
  }

  void apply_progress(std::size_t index, const RewriteProgress& progress) {
    // When progress_.report declines a report, nothing is redrawn.
    if (!running_ || index >= files_.size() || !progress_.report(index, progress)) return;
    set_window_text(file_label_, file_name_of(files_[index].input));
    show_bar(file_bar_, file_text_, progress_.file(index, BatchProgress::Clock::now()));
    show_file(index);
    show_bar(overall_bar_, overall_text_, progress_.overall());
  }

  static void show_bar(HWND bar, HWND text, const BatchProgress::Bar& state) {
    // The range is set before the position so the new position is not clamped to the old range.
    SendMessageW(bar, PBM_SETRANGE32, 0, state.maximum);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(state.value), 0);
    set_window_text(text, state.text_visible ? state.text : std::string());
  }

  void finish(const BatchCounts& counts, bool cancelled) {
    // The worker posts finish as its last step, so this join returns promptly.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    progress_.finish(counts);
    show_bar(overall_bar_, overall_text_, progress_.overall());
    set_window_text(file_text_, "");
    // The batch is freed only after the join, because the worker used it through a raw pointer.
    batch_.reset();
    set_window_text(status_, BatchProgress::finished_status(counts, cancelled));
    update_buttons();
  }

  void update_buttons() {
    for (HWND control : {add_files_, add_folder_, out_dir_button_, force_}) EnableWindow(control, !running_);
    // Start is enabled only when no batch runs, files are listed and an output folder is chosen.
    EnableWindow(start_, !running_ && !files_.empty() && !out_dir_.empty());
    EnableWindow(stop_, running_);
  }

  Form form_;
  RewriteService& service_;
  std::vector<std::string> inputs_;
  std::string out_dir_;
  std::vector<BatchFile> files_;
  std::unique_ptr<BatchRewrite> batch_;
  CancelToken cancel_;
  bool running_ = false;
  BatchProgress progress_;
  HWND add_files_ = nullptr, add_folder_ = nullptr, out_dir_button_ = nullptr, out_dir_label_ = nullptr;
  HWND force_ = nullptr, list_ = nullptr, status_ = nullptr, start_ = nullptr, stop_ = nullptr;
  HWND overall_bar_ = nullptr, overall_text_ = nullptr, file_label_ = nullptr, file_bar_ = nullptr,
       file_text_ = nullptr;
  // Declared last: gone first, after the destructor has joined the worker.
  PostBack post_back_;
  std::thread worker_;
};

}  // namespace

void run_batch_dialog(HWND owner, RewriteService& service) { BatchDialog(owner, service).run(); }

}  // namespace yz
