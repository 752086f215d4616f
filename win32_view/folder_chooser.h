// The system's folder chooser (IFileDialog with FOS_PICKFOLDERS), titled in
// Chinese, for the dialogs that export or write into a folder. COM must be
// initialized on the calling thread (apartment threaded, as the window's
// main does). GUI thread only.
//
// Tests answer it through a hook instead: no system dialog is shown while
// one is installed.
#ifndef YANZHOU_WIN32_VIEW_FOLDER_CHOOSER_H_
#define YANZHOU_WIN32_VIEW_FOLDER_CHOOSER_H_

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace yz {

// The folder the user picks (UTF-8); empty when cancelled or when the
// chooser cannot be shown. title: UTF-8.
std::string choose_folder(HWND owner, std::string_view title);

// Receives the chooser's title (UTF-8) and answers in its place: a folder,
// or empty for a cancelled choice. Empty function: none, the system's
// chooser shows.
void set_folder_chooser_hook(std::function<std::string(std::string_view title)> hook);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_FOLDER_CHOOSER_H_
