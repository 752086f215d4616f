/*
 * Runs one shell command with its standard streams sent to files in io_dir, then reads them back.
 * run_program writes `input` to io_dir/stdin, or uses /dev/null when input is nullopt. It adds the
 * stdin and stdout redirections and passes the line to run_program_redirected. That function adds
 * the stderr redirection, runs the line through std::system and reads the stderr file.
 */
#include "tests/support/program_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace yz::test {
namespace {

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program ended by a signal has no exit status, so it gets -1. Example: a SIGKILL gives -1, and
// exit(3) gives 3.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

// Each embedded quote becomes '\'', which closes the quoting, adds an escaped quote and reopens.
// Example: it's gives 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

ProgramResult run_program(const std::string& command, const std::filesystem::path& io_dir,
                          const std::optional<std::string>& input) {
  const std::filesystem::path in = io_dir / "stdin", out = io_dir / "stdout";
  std::string redirect_in = "/dev/null";
  if (input) {
    // Truncating the file keeps bytes from an earlier, longer input in the same io_dir out of this
    // run.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << *input;
    redirect_in = shell_quoted(in.string());
  }
  ProgramResult result =
      run_program_redirected(command + " < " + redirect_in + " > " + shell_quoted(out.string()), io_dir);
  result.out = read_whole(out);
  return result;
}

ProgramResult run_program_redirected(const std::string& command, const std::filesystem::path& io_dir) {
  const std::filesystem::path err = io_dir / "stderr";
  ProgramResult result;
  result.exit_code = exit_code_of(std::system((command + " 2> " + shell_quoted(err.string())).c_str()));
  result.err = read_whole(err);
  return result;
}

}  // namespace yz::test
