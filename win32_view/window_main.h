// The window as a front end on Windows: the Win32 main window over the
// settings, and its message loop until the window closes.
#ifndef YANZHOU_WIN32_VIEW_WINDOW_MAIN_H_
#define YANZHOU_WIN32_VIEW_WINDOW_MAIN_H_

#include <optional>
#include <string>

#include "core/settings.h"

namespace yz {

// Runs the window until it closes; returns the process's exit code. With a
// screenshot file (UTF-8) the window is rendered to that PNG once its
// start-up is done, then closed (1 when the file cannot be written). A
// screenshot run remembers no size and asks for nothing.
int run_win32_window(const Settings& settings, const std::optional<std::string>& screenshot_file);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_WINDOW_MAIN_H_
