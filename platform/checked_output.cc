#include "platform/checked_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/system_error_text.h"
#include "platform/terminal.h"

namespace yz {

std::string write_all_and_close(int fd, std::string_view bytes) {
  int error = 0;
  // A console on Windows takes the text as UTF-16.
  const ConsoleWrite console = fd == 1   ? write_to_console(StandardStream::kOutput, bytes)
                               : fd == 2 ? write_to_console(StandardStream::kError, bytes)
                                         : ConsoleWrite::kNotConsole;
  if (console == ConsoleWrite::kFailed) error = EIO;
  if (console != ConsoleWrite::kNotConsole) bytes = {};
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // The descriptor is gone after close() even when it reports an error, so
  // it is never retried.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error == 0 ? std::string() : system_error_text(error);
}

}  // namespace yz
