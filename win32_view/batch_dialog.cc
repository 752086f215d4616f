#include "win32_view/batch_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_rewrite.h"
#include "win32_view/form.h"
#include "win32_view/wide_text.h"
#include "win32_view/win32_services.h"
#include "window/progress_estimate.h"

namespace yz {
namespace {

enum : int { kAddFilesId = 100, kAddFolderId, kOutDirId, kForceId, kListId, kStartId, kStopId };

std::string summary_text(const BatchCounts& counts) {
  return "完成 " + std::to_string(counts.done) + "，跳过 " + std::to_string(counts.skipped) + "，失败 " +
         std::to_string(counts.failed);
}

std::string file_name_of(const std::string& path) {
  return narrow(std::filesystem::path(widen(path)).filename().wstring());
}

// The article files the user picks; empty when cancelled.
std::vector<std::string> choose_files(HWND owner) {
  std::wstring buffer(32768, L'\0');
  OPENFILENAMEW open = {};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner;
  open.lpstrFilter = L"文章 (*.txt;*.html;*.htm;*.md;*.markdown)\0*.txt;*.html;*.htm;*.md;*.markdown\0所有文件\0*.*\0";
  open.lpstrFile = buffer.data();
  open.nMaxFile = static_cast<DWORD>(buffer.size());
  open.lpstrTitle = L"添加文件";
  open.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&open)) return {};
  // One file: its full path. Several: the folder, then each name, each
  // ended by a zero, the list by two.
  std::vector<std::wstring> parts;
  for (const wchar_t* part = buffer.c_str(); *part != L'\0'; part += std::wcslen(part) + 1) parts.push_back(part);
  std::vector<std::string> files;
  if (parts.size() == 1) {
    files.push_back(narrow(parts[0]));
  } else {
    for (std::size_t i = 1; i < parts.size(); ++i) {
      files.push_back(narrow((std::filesystem::path(parts[0]) / parts[i]).wstring()));
    }
  }
  return files;
}

// A folder the user picks; empty when cancelled.
std::string choose_folder(HWND owner, const wchar_t* title) {
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.lpszTitle = title;
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return {};
  wchar_t path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  return ok ? narrow(path) : std::string();
}

class BatchDialog {
 public:
  BatchDialog(HWND owner, RewriteService& service) : form_(owner, "批量", 640, 440), service_(service) {
    add_files_ = form_.button("添加文件", 10, 10, 90, 26, kAddFilesId);
    add_folder_ = form_.button("添加文件夹", 106, 10, 100, 26, kAddFolderId);
    out_dir_button_ = form_.button("输出文件夹", 212, 10, 100, 26, kOutDirId);
    out_dir_label_ = form_.label("（未选择）", 318, 14, 312, 20);
    force_ = form_.check_box("覆盖已有结果", false, 10, 42, 200, 22, kForceId);
    list_ = form_.add(L"LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 10,
                      68, 620, 270, kListId, WS_EX_CLIENTEDGE);
    const int stops[] = {180, 260};
    SendMessageW(list_, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
    overall_ = form_.add(PROGRESS_CLASSW, "", 0, 10, 346, 620, 18);
    status_ = form_.label("", 10, 370, 620, 20);
    start_ = form_.button("开始", 378, 404, 80, 26, kStartId);
    stop_ = form_.button("取消", 464, 404, 80, 26, kStopId);
    form_.button("关闭", 550, 404, 80, 26, IDCANCEL);

    form_.on_command(kAddFilesId, [this](int) {
      for (std::string& file : choose_files(form_.window())) inputs_.push_back(std::move(file));
      relist();
    });
    form_.on_command(kAddFolderId, [this](int) {
      std::string folder = choose_folder(form_.window(), L"添加文件夹");
      if (!folder.empty()) inputs_.push_back(std::move(folder));
      relist();
    });
    form_.on_command(kOutDirId, [this](int) {
      std::string folder = choose_folder(form_.window(), L"输出文件夹");
      if (folder.empty()) return;
      out_dir_ = std::move(folder);
      set_window_text(out_dir_label_, out_dir_);
      update_buttons();
    });
    form_.on_command(kStartId, [this](int) { start(); });
    form_.on_command(kStopId, [this](int) { cancel(); });
    form_.on_command(IDCANCEL, [this](int) {
      cancel();
      form_.end(IDCANCEL);
    });
    update_buttons();
  }

  ~BatchDialog() {
    cancel_.cancel();
    if (worker_.joinable()) worker_.join();
  }

  void run() { form_.run(); }

 private:
  void relist() {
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
    set_window_text(status_, std::to_string(files_.size()) + " 个文件");
    update_buttons();
  }

  void show_file(std::size_t index) {
    const BatchFile& file = files_[index];
    std::string state(batch_state_name(file.state));
    auto running = running_files_.find(index);
    if (file.state == BatchFileState::kRunning && running != running_files_.end()) {
      state += " " + std::to_string(progress_percent(running->second)) + "%";
    }
    const std::wstring row = widen(file_name_of(file.input) + "\t" + state + "\t" + file.reason);
    const auto position = static_cast<WPARAM>(index);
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
    cancel_ = CancelToken();
    running_ = true;
    running_files_.clear();
    counts_ = batch_->counts();
    set_window_text(status_, "改写中：0/" + std::to_string(files_.size()));
    show_overall();
    update_buttons();
    batch_->set_progress_callback([this](std::size_t index, const RewriteProgress& progress) {
      post_back_.post([this, index, progress] {
        auto running = running_files_.find(index);
        if (!running_ || running == running_files_.end()) return;
        running->second = progress;
        show_file(index);
        show_overall();
      });
    });
    BatchRewrite* batch = batch_.get();
    CancelToken cancel = cancel_;
    worker_ = std::thread([this, batch, cancel] {
      const BatchCounts counts = batch->run(
          [this](std::size_t index, const BatchFile& file, const BatchCounts& counts) {
            post_back_.post([this, index, file, counts] { apply_change(index, file, counts); });
          },
          cancel);
      const bool cancelled = cancel.cancelled();
      post_back_.post([this, counts, cancelled] { finish(counts, cancelled); });
    });
  }

  void cancel() {
    if (!running_) return;
    cancel_.cancel();
    set_window_text(status_, "正在取消...");
    EnableWindow(stop_, FALSE);
  }

  void apply_change(std::size_t index, const BatchFile& file, const BatchCounts& counts) {
    if (!running_ || index >= files_.size()) return;
    files_[index] = file;
    counts_ = counts;
    if (file.state == BatchFileState::kRunning) {
      running_files_[index] = RewriteProgress{};
    } else {
      running_files_.erase(index);
    }
    show_file(index);
    show_overall();
    if (!cancel_.cancelled()) {
      set_window_text(status_, "改写中：" + std::to_string(counts.finished()) + "/" + std::to_string(counts.total) +
                                   "（" + summary_text(counts) + "）");
    }
  }

  void show_overall() {
    // Each file counts 100: a finished one whole, a running one by its percent.
    const int total = std::max<int>(1, static_cast<int>(counts_.total));
    int value = static_cast<int>(counts_.finished()) * 100;
    for (const auto& [index, progress] : running_files_) value += progress_percent(progress);
    SendMessageW(overall_, PBM_SETRANGE32, 0, total * 100);
    SendMessageW(overall_, PBM_SETPOS, std::min(value, total * 100), 0);
  }

  void finish(const BatchCounts& counts, bool cancelled) {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    counts_ = counts;
    running_files_.clear();
    show_overall();
    batch_.reset();
    set_window_text(status_, cancelled ? "已取消：" + summary_text(counts) : summary_text(counts));
    update_buttons();
  }

  void update_buttons() {
    for (HWND control : {add_files_, add_folder_, out_dir_button_, force_}) EnableWindow(control, !running_);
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
  BatchCounts counts_;
  std::map<std::size_t, RewriteProgress> running_files_;
  HWND add_files_ = nullptr, add_folder_ = nullptr, out_dir_button_ = nullptr, out_dir_label_ = nullptr;
  HWND force_ = nullptr, list_ = nullptr, overall_ = nullptr, status_ = nullptr, start_ = nullptr, stop_ = nullptr;
  // Declared last: gone first, after the destructor has joined the worker.
  PostBack post_back_;
  std::thread worker_;
};

}  // namespace

void run_batch_dialog(HWND owner, RewriteService& service) { BatchDialog(owner, service).run(); }

}  // namespace yz
