#include <windows.h>

#include "platform/terminal.h"

namespace yz {

struct EchoOff::Saved {
  HANDLE input = nullptr;
  DWORD mode = 0;
};

namespace {

HANDLE standard_handle(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::kInput    ? STD_INPUT_HANDLE
                        : stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                                            : STD_ERROR_HANDLE);
}

}  // namespace

// A console answers GetConsoleMode; a pipe, a file or the null device does
// not (the C runtime's isatty() also says yes for NUL, which is no console).
bool is_terminal(StandardStream stream) {
  HANDLE handle = standard_handle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

EchoOff::EchoOff() {
  HANDLE input = standard_handle(StandardStream::kInput);
  DWORD mode = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return;
  // Changing the mode leaves the console's input buffer as it is, so input
  // typed ahead is kept.
  if (::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) saved_ = new Saved{input, mode};
}

EchoOff::~EchoOff() {
  if (!saved_) return;
  ::SetConsoleMode(saved_->input, saved_->mode);
  // With echo off the console does not show the Enter either.
  DWORD written = 0;
  HANDLE output = standard_handle(StandardStream::kError);
  DWORD mode = 0;
  if (output != nullptr && output != INVALID_HANDLE_VALUE && ::GetConsoleMode(output, &mode)) {
    ::WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
  }
  delete saved_;
}

}  // namespace yz
