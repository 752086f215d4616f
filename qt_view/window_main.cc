#include "qt_view/window_main.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "qt_view/chinese_translations.h"
#include "qt_view/window_app.h"
#include "window/window_exit.h"

namespace yz {
namespace {

// Saves the window as a PNG once the start-up (the service documents
// included) is done and the window has painted, then closes it, which ends
// the program through the usual close path.
class ScreenshotTaker : public QObject {
 public:
  ScreenshotTaker(QWidget& view, std::string file, int& status) : view_(view), file_(std::move(file)), status_(status) {
    view_.installEventFilter(this);
  }
  void start_up_finished() {
    started_ = true;
    maybe_take();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &view_ && event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      // After this paint has finished.
      QTimer::singleShot(0, this, [this] { maybe_take(); });
    }
    return false;
  }

 private:
  void maybe_take() {
    if (!started_ || !painted_ || taken_) return;
    taken_ = true;
    if (!view_.grab().save(QString::fromLocal8Bit(file_.c_str()), "PNG")) {
      std::cerr << "yanzhou: cannot write " << file_ << '\n';
      status_ = 1;
    }
    view_.close();
  }

  QWidget& view_;
  std::string file_;
  int& status_;
  bool started_ = false, painted_ = false, taken_ = false;
};

}  // namespace

int run_window(const Settings& settings, const std::optional<std::string>& screenshot_file,
               const std::vector<std::string>& toolkit_arguments, char* argv0) {
  // QApplication keeps argc and argv for its whole life and takes out the
  // options it uses.
  std::vector<std::string> words = toolkit_arguments;
  std::vector<char*> qt_argv{argv0};
  for (std::string& word : words) qt_argv.push_back(word.data());
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(qt_argv.size()) - 1;
  QApplication application(qt_argc, qt_argv.data());
  QApplication::setApplicationName("yanzhou");
  install_chinese_translations(application);
  ensure_config_dir(settings);

  WindowApp::Options options;
  for (const std::string& word : toolkit_arguments) {
    if (word.starts_with("-qwindowgeometry") || word.starts_with("-geometry")) options.size_from_command_line = true;
  }
  options.remember_size = !screenshot_file;
  auto window = std::make_unique<WindowApp>(settings, nullptr, options);
  int screenshot_status = 0;
  std::unique_ptr<ScreenshotTaker> screenshot;
  if (screenshot_file) {
    screenshot = std::make_unique<ScreenshotTaker>(window->view(), *screenshot_file, screenshot_status);
    window->handlers().set_start_up_finished_callback([&screenshot] { screenshot->start_up_finished(); });
  }
  // A screenshot shows the window as it starts; no dialog may wait for a person.
  window->start(/*ask_for_keys=*/!screenshot_file);
  int code = application.exec();
  if (code == 0) code = screenshot_status;
  window->run_exit_routine();
  exit_if_work_still_runs(code, window->background_work_running());
  window.reset();
  return code;
}

}  // namespace yz
