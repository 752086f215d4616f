// The window as a front end: the Qt application, the main window over the
// settings, and its event loop until the window closes.
#ifndef YANZHOU_QT_VIEW_WINDOW_MAIN_H_
#define YANZHOU_QT_VIEW_WINDOW_MAIN_H_

#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace yz {

// Runs the window until it closes; returns the process's exit code. With a
// screenshot file the window is rendered to that PNG once its start-up is
// done, then closed (1 when the file cannot be written). Qt's own options
// (-qwindowgeometry, -platform, ...) reach Qt as given; a window size given
// there goes before the remembered one. A screenshot run remembers no size.
int run_window(const Settings& settings, const std::optional<std::string>& screenshot_file,
               const std::vector<std::string>& toolkit_arguments, char* argv0);

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_WINDOW_MAIN_H_
