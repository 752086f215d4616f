/*
 * Implements the terminal functions with isatty, fcntl and termios. Stream setup and console
 * writing do nothing because a terminal here takes UTF-8 bytes as they are. EchoOff saves the
 * terminal mode on construction and puts it back on destruction.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace yz {

struct EchoOff::Saved {
  termios mode{};
};

bool is_terminal(StandardStream stream) {
  const int fd = stream == StandardStream::kInput    ? STDIN_FILENO
                 : stream == StandardStream::kOutput ? STDOUT_FILENO
                                                     : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

bool is_open(StandardStream stream) {
  const int fd = stream == StandardStream::kInput    ? STDIN_FILENO
                 : stream == StandardStream::kOutput ? STDOUT_FILENO
                                                     : STDERR_FILENO;
  // F_GETFD fails on a descriptor that is not open.
  return ::fcntl(fd, F_GETFD) != -1;
}

void prepare_standard_streams() {}

// A terminal here takes UTF-8 bytes as they are.
ConsoleWrite write_to_console(StandardStream, std::string_view) { return ConsoleWrite::kNotConsole; }

EchoOff::EchoOff() {
  termios saved{};
  // When standard input is no terminal, tcgetattr fails and saved_ stays null, so the destructor
  // changes nothing.
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // ECHONL still echoes the newline, so the cursor moves on after Enter while the typed characters
  // stay hidden.
  quiet.c_lflag |= ECHONL;
  // TCSADRAIN, not TCSAFLUSH: input typed ahead is kept, not thrown away.
  if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet) == 0) saved_ = new Saved{saved};
}

EchoOff::~EchoOff() {
  if (!saved_) return;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_->mode);
  delete saved_;
}

}  // namespace yz
