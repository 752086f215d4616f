// The console the program was started from: whether a standard stream is a
// terminal, and switching off the echo of typed input (for secret keys).
//
// A platform seam: terminal_posix.cc here (termios), a Windows twin beside it
// (console modes). Create and destroy EchoOff on one thread.
#ifndef YANZHOU_PLATFORM_TERMINAL_H_
#define YANZHOU_PLATFORM_TERMINAL_H_

#include <string_view>

namespace yz {

enum class StandardStream { kInput, kOutput, kError };

// True when the stream is a terminal (a console window on Windows).
bool is_terminal(StandardStream stream);

// False when the stream's descriptor is closed (the program was started
// with `>&-`): a file or socket opened later would take its number.
bool is_open(StandardStream stream);

// Sets the standard streams up, once at start before anything is read or
// written. On Windows: descriptors 0 to 2 in binary mode (an article keeps
// its line ends and Ctrl-Z bytes), and std::cout / std::cerr, when they are a
// console, written to it as UTF-16 (a console shows bytes in its own code
// page). Nothing on Linux.
void prepare_standard_streams();

// Writes UTF-8 text to the stream when it is a console that needs the text
// as UTF-16 (Windows). kNotConsole, writing nothing, otherwise (always on
// Linux): then the bytes go out as they are.
enum class ConsoleWrite { kNotConsole, kWritten, kFailed };
ConsoleWrite write_to_console(StandardStream stream, std::string_view text);

// Turns the echo of standard input off for the life of the object, and back
// on however the read ends. Typed-ahead input is kept. Does nothing when
// standard input is no terminal.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct Saved;
  Saved* saved_ = nullptr;  // the mode to put back; null when nothing changed
};

}  // namespace yz

#endif  // YANZHOU_PLATFORM_TERMINAL_H_
