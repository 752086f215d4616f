// The yanzhou executable: parses the command line, then hands the run to one
// front end: the window, a console command or the local HTTP server.
#ifdef _WIN32
#include <windows.h>
#else
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/command_line.h"
#include "cli/console_batch.h"
#include "cli/console_credentials.h"
#include "cli/console_history.h"
#include "cli/console_rewrite.h"
#include "cli/console_serve.h"
#include "platform/terminal.h"
#if defined(YZ_WITH_WINDOW) && defined(_WIN32)
#include "win32_view/window_main.h"
#elif defined(YZ_WITH_WINDOW)
#include "qt_view/window_main.h"
#endif

namespace {

#ifdef _WIN32
std::string utf8_of(const wchar_t* wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<std::size_t>(length - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  return text;
}

std::wstring wide_of(const std::string& text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(length - 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  return wide;
}

std::string program_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      std::error_code error;
      return utf8_of(std::filesystem::current_path(error).c_str());
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const std::filesystem::path exe(buffer);
  return utf8_of(exe.parent_path().c_str());
}
#else
std::string program_dir() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error).string();
  return exe.parent_path().string();
}
#endif

// The run of the program, with the arguments (after the program's name) as
// UTF-8 and `program` the name it was started by.
int run_program(std::vector<std::string> args, char* program) {
  // Every translate call builds and frees a few hundred KB (request body,
  // answer, its tree). glibc's defaults hand that back to the system after
  // each call and map it in again on the next, and each hand-back flushes the
  // TLB of every core running the program's threads. Keeping up to 64 MB
  // freed at the heap top, and serving blocks up to 4 MB from the heap, turns
  // that into plain reuse; the memory is still returned when the program
  // ends. The benchmarks set the same values for both sides they compare.
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
  yz::prepare_standard_streams();
  auto env = [](const std::string& name) -> std::optional<std::string> {
#ifdef _WIN32
    // The wide form: the narrow one holds the values in the ANSI code page.
    const wchar_t* value = ::_wgetenv(wide_of(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf8_of(value);
#else
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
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
  (void)program;
  return yz::run_win32_window(line.settings, line.screenshot_file);
#elif defined(YZ_WITH_WINDOW)
  return yz::run_window(line.settings, line.screenshot_file, line.toolkit_arguments, program);
#else
  (void)program;
  std::cerr << "yanzhou: 这个版本没有窗口界面，请使用命令：yanzhou --help\n";
  return yz::kExitUsage;
#endif
}

}  // namespace

#ifdef _WIN32
// The arguments as Windows gives them (UTF-16), converted to UTF-8 once.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8_of(argv[i]));
  std::string program = argc > 0 ? utf8_of(argv[0]) : std::string("yanzhou");
  return run_program(std::move(args), program.data());
}
#else
int main(int argc, char** argv) { return run_program(std::vector<std::string>(argv + 1, argv + argc), argv[0]); }
#endif
