// Running the real program from a test: one shell command, its standard
// streams captured in files of a folder the test owns.
#ifndef YANZHOU_TESTS_SUPPORT_PROGRAM_RUN_H_
#define YANZHOU_TESTS_SUPPORT_PROGRAM_RUN_H_

#include <filesystem>
#include <optional>
#include <string>

namespace yz::test {

struct ProgramResult {
  int exit_code = -1;  // -1: the program did not exit normally
  std::string out;
  std::string err;
};

// `text` in single quotes for the shell.
std::string shell_quoted(const std::string& text);

// Runs `command` (a shell command line: variables, the quoted binary and its
// arguments) with `input` on standard input (nullopt: /dev/null), standard
// output and error captured through files in io_dir.
ProgramResult run_program(const std::string& command, const std::filesystem::path& io_dir,
                          const std::optional<std::string>& input = std::string());

// Runs `command`, which redirects its own standard input and output;
// standard error is captured through a file in io_dir (out stays empty).
ProgramResult run_program_redirected(const std::string& command, const std::filesystem::path& io_dir);

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_PROGRAM_RUN_H_
