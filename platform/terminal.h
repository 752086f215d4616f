// The console the program was started from: whether a standard stream is a
// terminal, and switching off the echo of typed input (for secret keys).
//
// A platform seam: terminal_posix.cc here (termios), a Windows twin beside it
// (console modes). Create and destroy EchoOff on one thread.
#ifndef YANZHOU_PLATFORM_TERMINAL_H_
#define YANZHOU_PLATFORM_TERMINAL_H_

namespace yz {

enum class StandardStream { kInput, kOutput, kError };

// True when the stream is a terminal (a console window on Windows).
bool is_terminal(StandardStream stream);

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
