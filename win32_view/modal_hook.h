// A hook for tests over the program's modal windows (message boxes and
// dialogs): a test installs a function that receives each one once it is
// shown and answers or closes it, so nothing waits for a person. GUI thread
// only.
#ifndef YANZHOU_WIN32_VIEW_MODAL_HOOK_H_
#define YANZHOU_WIN32_VIEW_MODAL_HOOK_H_

#include <windows.h>

#include <functional>

namespace yz {

// Empty: none.
void set_modal_window_hook(std::function<void(HWND)> hook);

// Calls the hook (if any) with the modal window that has just been shown.
void call_modal_window_hook(HWND window);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_MODAL_HOOK_H_
