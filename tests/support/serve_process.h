// ServeProcess: the real `yanzhou serve` started as a child process for end
// to end tests and benchmarks; its standard error goes to a file, from which
// the port it listens on is read.
#ifndef YANZHOU_TESTS_SUPPORT_SERVE_PROCESS_H_
#define YANZHOU_TESTS_SUPPORT_SERVE_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace yz::test {

class ServeProcess {
 public:
  // Starts `program` with `args` (no shell) and the extra `env` entries
  // ("NAME=value") beside the inherited environment; standard error goes to
  // `err_file`, standard input and output to /dev/null.
  ServeProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::string err_file);
  // Kills the process (SIGKILL) if it still runs, and reaps it.
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The port of the "正在监听 http://HOST:PORT" line, once it is
  // written; nullopt when the process ended first or the time ran out.
  std::optional<int> wait_for_port(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The exit code once the process has ended (-1: killed by a signal);
  // nullopt when it still runs after `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  void send_signal(int signal) const;
  std::string err_text() const;
  // The process's resident memory (VmRSS) in kB; 0 when it cannot be read.
  long resident_kb() const;

 private:
  pid_t pid_ = -1;
  std::string err_file_;
  std::optional<int> exit_code_;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_SERVE_PROCESS_H_
