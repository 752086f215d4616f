// WindowApp: one run of the program with its window: the translation client,
// the window model, the handlers, the Qt services and the view, created in
// that order and torn down in reverse.
//
// A QApplication must exist for the whole life of the object. Closing the
// window calls `quit` with exit code 0; the exit routine (which gives up the
// program's translation client) runs once, from run_exit_routine() or at
// destruction, whichever comes first.
#ifndef YANZHOU_QT_VIEW_WINDOW_APP_H_
#define YANZHOU_QT_VIEW_WINDOW_APP_H_

#include <functional>
#include <memory>

#include "core/settings.h"
#include "qt_view/main_window_view.h"
#include "qt_view/qt_services.h"
#include "window/main_window.h"
#include "window/window_model.h"

namespace yz {

struct WindowAppOptions {
  // The window's size came from Qt's command line (-qwindowgeometry): it
  // goes before the remembered one.
  bool size_from_command_line = false;
  // Closing keeps the window's size in the settings file.
  bool remember_size = true;
};

class WindowApp {
 public:
  using Options = WindowAppOptions;

  // quit not given: QCoreApplication::exit.
  explicit WindowApp(Settings settings, std::function<void(int)> quit = nullptr, Options options = Options());
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  // Shows the window (at its remembered size, unless Qt's command line gave
  // one) and runs the window-created handler. On a first start
  // without keys (no credentials file yet) the settings dialog then opens
  // once, unless ask_for_keys is false (a screenshot run, which must not wait
  // for a person).
  void start(bool ask_for_keys = true);

  void run_exit_routine();
  int exit_routine_runs() const { return exit_routine_runs_; }
  // True while a network exchange started by the window is still running.
  bool background_work_running() const { return tasks_ && tasks_->running() > 0; }

  MainWindowView& view() { return *view_; }
  MainWindow& handlers() { return *handlers_; }
  WindowModel& model() { return model_; }
  const Settings& settings() const { return settings_; }

 private:
  Settings settings_;
  std::shared_ptr<TranslateClient> client_;
  WindowModel model_;
  QtMessageBoxes message_boxes_;
  QtClipboard clipboard_;
  std::unique_ptr<QtBackgroundTasks> tasks_;
  std::unique_ptr<MainWindow> handlers_;
  std::unique_ptr<MainWindowView> view_;
  std::function<void(int)> quit_;
  Options options_;
  int exit_routine_runs_ = 0;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_WINDOW_APP_H_
