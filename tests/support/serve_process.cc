/*
 * Starts a program through posix_spawn, with no shell. Its standard input and output go to
 * /dev/null, and its standard error goes to a file truncated at start. The listening port is found
 * by polling that file. wait_for_exit reaps the child once and stores the result in exit_code_.
 * The destructor and send_signal check exit_code_, so an already reaped pid is never signalled. A
 * failed spawn leaves pid_ at -1, and wait_for_exit then reports -1.
 */
#include "tests/support/serve_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace yz::test {

ServeProcess::ServeProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, std::string err_file)
    : err_file_(std::move(err_file)) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The argv and envp pointers point into argv_text and env_text. Those vectors must not grow
  // after this point and must outlive posix_spawn below.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // The inherited environment comes first, and the extra `env` entries are appended after it.
  for (char** entry = environ; *entry != nullptr; ++entry) env_text.emplace_back(*entry);
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string ServeProcess::err_text() const {
  std::ifstream in(err_file_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<int> ServeProcess::wait_for_port(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const std::string marker = "正在监听 http://";
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = err_text();
    const std::size_t at = text.find(marker);
    const std::size_t line_end = at == std::string::npos ? at : text.find('\n', at);
    if (line_end != std::string::npos) {
      const std::size_t colon = text.rfind(':', line_end);
      return std::stoi(text.substr(colon + 1, line_end - colon - 1));
    }
    // A zero limit polls once, so a process that died without printing the line ends the wait at
    // once.
    if (wait_for_exit(std::chrono::milliseconds(0))) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::optional<int> ServeProcess::wait_for_exit(std::chrono::milliseconds limit) {
  if (exit_code_) return exit_code_;
  if (pid_ <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The status is stored because waitpid cannot be repeated on a pid that has already been
      // reaped.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ServeProcess::send_signal(int signal) const {
  if (pid_ > 0 && !exit_code_) ::kill(pid_, signal);
}

long ServeProcess::resident_kb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Example: "VmRSS:    1234 kB" yields 1234, since stol skips the leading blanks and stops at
    // the space.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace yz::test
