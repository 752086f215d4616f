/*
 * Shows the shell's folder picker through IFileOpenDialog and returns the chosen path in UTF-8, or
 * an empty string on a cancel or any failed step. When a hook is installed, it answers in place of
 * the dialog; the hook is kept in a function-local static. ComPtr releases each COM interface on
 * every return path.
 */
#include "win32_view/folder_chooser.h"

#include <shobjidl.h>

#include "win32_view/wide_text.h"

namespace yz {
namespace {

std::function<std::string(std::string_view)>& hook() {
  static std::function<std::string(std::string_view)> installed;
  return installed;
}

// Releases a COM interface when it goes.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_) pointer_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface** out() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace

void set_folder_chooser_hook(std::function<std::string(std::string_view title)> function) {
  hook() = std::move(function);
}

std::string choose_folder(HWND owner, std::string_view title) {
  if (hook()) return hook()(title);
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())))) {
    return {};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The dialog's existing options are kept; the added flags restrict it to picking existing
  // folders that have file-system paths.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  const std::wstring wide_title = widen(title);
  dialog->SetTitle(wide_title.c_str());
  // Cancelled: HRESULT_FROM_WIN32(ERROR_CANCELLED).
  if (FAILED(dialog->Show(owner))) return {};
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out()))) return {};
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return {};
  std::string chosen = narrow(path);
  // The shell allocates the path with the COM allocator, so it is freed with CoTaskMemFree once it
  // has been copied.
  CoTaskMemFree(path);
  return chosen;
}

}  // namespace yz
