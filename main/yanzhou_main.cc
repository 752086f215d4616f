// The yanzhou executable: parses the command line, then hands the run to one
// front end: the window, a console command or the local HTTP server.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/console_batch.h"
#include "cli/console_credentials.h"
#include "cli/console_history.h"
#include "cli/console_rewrite.h"
#include "cli/console_serve.h"
#include "cli/command_line.h"
#if defined(YZ_WITH_WINDOW) && defined(_WIN32)
#include "win32_view/window_main.h"
#elif defined(YZ_WITH_WINDOW)
#include "qt_view/window_main.h"
#endif

namespace {

std::string program_dir() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error).string();
  return exe.parent_path().string();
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
      std::cout << yz::usage_text(line.help_topic);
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
#if defined(YZ_WITH_WINDOW) && defined(_WIN32)
  return yz::run_win32_window(line.settings, line.screenshot_file);
#elif defined(YZ_WITH_WINDOW)
  return yz::run_window(line.settings, line.screenshot_file, line.toolkit_arguments, argv[0]);
#else
  (void)argv;
  std::cerr << "yanzhou: 这个版本没有窗口界面，请使用命令：yanzhou --help\n";
  return yz::kExitUsage;
#endif
}
