// Win32WindowApp: one run of the program with its Win32 window: the
// translation client, the window model, the handlers, the Win32 services
// and the view, created in that order and torn down in reverse. Closing
// the window calls `quit` with exit code 0 (by default PostQuitMessage);
// the exit routine (which gives up the program's translation client) runs
// once, from run_exit_routine() or at destruction. GUI thread only.
#ifndef YANZHOU_WIN32_VIEW_WINDOW_APP_H_
#define YANZHOU_WIN32_VIEW_WINDOW_APP_H_

#include <functional>
#include <memory>

#include "core/settings.h"
#include "win32_view/main_window_view.h"
#include "win32_view/win32_services.h"
#include "window/main_window.h"
#include "window/window_model.h"

namespace yz {

class Win32WindowApp {
 public:
  explicit Win32WindowApp(Settings settings, std::function<void(int)> quit = nullptr);
  ~Win32WindowApp();
  Win32WindowApp(const Win32WindowApp&) = delete;
  Win32WindowApp& operator=(const Win32WindowApp&) = delete;

  // Shows the window (at its remembered size) and runs the window-created
  // handler. On a first start without keys the settings dialog then opens
  // once, unless ask_for_keys is false (a screenshot run, which must not
  // wait for a person).
  void start(bool ask_for_keys = true);

  void run_exit_routine();
  // True while a network exchange started by the window is still running.
  bool background_work_running() const { return tasks_ && tasks_->running() > 0; }

  Win32MainWindowView& view() { return *view_; }
  MainWindow& handlers() { return *handlers_; }
  WindowModel& model() { return model_; }

 private:
  Settings settings_;
  std::shared_ptr<TranslateClient> client_;
  WindowModel model_;
  Win32MessageBoxes message_boxes_;
  Win32Clipboard clipboard_;
  std::unique_ptr<Win32BackgroundTasks> tasks_;
  std::unique_ptr<MainWindow> handlers_;
  std::unique_ptr<Win32MainWindowView> view_;
  std::function<void(int)> quit_;
  bool exit_routine_ran_ = false;
};

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_WINDOW_APP_H_
