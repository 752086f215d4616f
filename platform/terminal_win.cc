#include "platform/terminal.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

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

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// The length of the longest prefix of `text` that ends on a whole UTF-8
// sequence (a sequence cut by a buffer's end waits for its rest).
std::size_t whole_sequences(std::string_view text) {
  std::size_t end = text.size();
  std::size_t back = 0;
  while (back < 4 && back < end && (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back < end) {
    const unsigned char lead = static_cast<unsigned char>(text[end - 1 - back]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > back + 1) return end - 1 - back;
  }
  return end;
}

bool write_wide(HANDLE console, std::string_view text) {
  if (text.empty()) return true;
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  const wchar_t* rest = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!::WriteConsoleW(console, rest, std::min<DWORD>(left, 8192), &written, nullptr) || written == 0) return false;
    rest += written;
    left -= written;
  }
  return true;
}

// std::cout / std::cerr on a console: UTF-8 in, UTF-16 to the console.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    if (!flush_whole()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return flush_whole() ? 0 : -1; }

 private:
  // Writes what is buffered up to the last whole sequence and keeps the rest.
  bool flush_whole() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t whole = whole_sequences(pending);
    const bool ok = write_wide(console_, pending.substr(0, whole));
    const std::string rest(pending.substr(whole));
    setp(buffer_, buffer_ + sizeof buffer_);
    for (char c : rest) *pptr() = c, pbump(1);
    return ok;
  }

  HANDLE console_;
  char buffer_[4096];
};

}  // namespace

// A console answers GetConsoleMode; a pipe, a file or the null device does
// not (the C runtime's isatty() also says yes for NUL, which is no console).
bool is_terminal(StandardStream stream) { return is_console(standard_handle(stream)); }

bool is_open(StandardStream stream) {
  const int fd = stream == StandardStream::kInput ? 0 : stream == StandardStream::kOutput ? 1 : 2;
  const intptr_t handle = ::_get_osfhandle(fd);
  return handle != -1 && handle != -2;
}

void prepare_standard_streams() {
  for (int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
  // Console input typed in arrives as UTF-8 bytes, like everything else;
  // the console is shared with the shell, which gets its code page back
  // when the program ends.
  static UINT shell_input_code_page = 0;
  if (shell_input_code_page == 0 && (shell_input_code_page = ::GetConsoleCP()) != 0 && ::SetConsoleCP(CP_UTF8)) {
    std::atexit([] { ::SetConsoleCP(shell_input_code_page); });
  }
  static ConsoleBuffer* output = nullptr;
  static ConsoleBuffer* error = nullptr;
  if (!output && is_console(standard_handle(StandardStream::kOutput))) {
    std::cout.flush();
    output = new ConsoleBuffer(standard_handle(StandardStream::kOutput));
    std::cout.rdbuf(output);
  }
  if (!error && is_console(standard_handle(StandardStream::kError))) {
    error = new ConsoleBuffer(standard_handle(StandardStream::kError));
    std::cerr.rdbuf(error);
    std::cerr.setf(std::ios::unitbuf);
  }
}

ConsoleWrite write_to_console(StandardStream stream, std::string_view text) {
  HANDLE handle = standard_handle(stream);
  if (!is_console(handle)) return ConsoleWrite::kNotConsole;
  return write_wide(handle, text) ? ConsoleWrite::kWritten : ConsoleWrite::kFailed;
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
  if (is_console(output)) ::WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
  delete saved_;
}

}  // namespace yz
