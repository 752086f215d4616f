// The yanzhou executable: resolves the settings, then runs the window, the
// console rewrite, or prints help or the version.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/console_batch.h"
#include "app/console_credentials.h"
#include "app/console_history.h"
#include "app/console_rewrite.h"
#include "app/console_serve.h"
#include "app/settings.h"
#include "app/window_app.h"

namespace {

std::string program_dir() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error).string();
  return exe.parent_path().string();
}

// Saves the window as a PNG once the start-up (the service documents
// included) is done and the window has painted, then closes it, which ends
// the program through the usual close path.
class ScreenshotTaker : public QObject {
 public:
  ScreenshotTaker(QWidget& view, std::string file, int& status)
      : view_(view), file_(std::move(file)), status_(status) {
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

int run_window(const yz::CommandLine& line, char* argv0) {
  int qt_argc = 1;
  char* qt_argv[] = {argv0, nullptr};
  QApplication application(qt_argc, qt_argv);
  QApplication::setApplicationName("yanzhou");
  yz::ensure_config_dir(line.settings);

  auto window = std::make_unique<yz::WindowApp>(line.settings);
  int screenshot_status = 0;
  std::unique_ptr<ScreenshotTaker> screenshot;
  if (line.screenshot_file) {
    screenshot = std::make_unique<ScreenshotTaker>(window->view(), *line.screenshot_file, screenshot_status);
    window->handlers().set_start_up_finished_callback([&screenshot] { screenshot->start_up_finished(); });
  }
  // A screenshot shows the window as it starts; no dialog may wait for a person.
  window->start(/*ask_for_keys=*/!line.screenshot_file);
  int code = application.exec();
  if (code == 0) code = screenshot_status;
  window->run_exit_routine();
  if (window->background_work_running()) {
    // A network exchange is still blocked in its timeouts; waiting for it
    // would keep a closed window's process alive for no one.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  window.reset();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Every translate call builds and frees a few hundred KB (request body,
  // answer, its tree). glibc's defaults hand that back to the system after
  // each call and map it in again on the next, and each hand-back flushes the
  // TLB of every core running the program's threads. Keeping up to 64 MB
  // freed at the heap top, and serving blocks up to 4 MB from the heap, turns
  // that into plain reuse; the memory is still returned when the program
  // ends. The benchmarks set the same values for both sides they compare.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  std::vector<std::string> args(argv + 1, argv + argc);
  auto env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  yz::CommandLineResult parsed = yz::parse_command_line(args, env, program_dir());
  if (!parsed.ok) {
    std::cerr << "yanzhou: " << parsed.error << '\n';
    return yz::kExitUsage;
  }
  const yz::CommandLine& line = parsed.line;
  switch (line.command) {
    case yz::Command::kHelp:
      std::cout << yz::usage_text();
      return 0;
    case yz::Command::kVersion:
      std::cout << yz::version_text();
      return 0;
    case yz::Command::kRewrite:
      return yz::run_console_rewrite_on_standard_streams(line);
    case yz::Command::kRewriteBatch:
      return yz::run_console_batch_on_standard_streams(line);
    case yz::Command::kHistoryList:
    case yz::Command::kHistoryShow:
    case yz::Command::kHistoryDelete:
      return yz::run_history_command(line, std::cout, std::cerr);
    case yz::Command::kCredentials:
      return yz::run_credentials_command_on_standard_streams(line);
    case yz::Command::kQuota:
      return yz::run_quota_command(line, std::time(nullptr), std::cout, std::cerr);
    case yz::Command::kServe:
      return yz::run_serve_command(line, std::cerr);
    case yz::Command::kWindow:
      break;
  }
  return run_window(line, argv[0]);
}
