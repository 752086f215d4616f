/*
 * Converts between UTF-8 and UTF-16 with the Windows code-page functions, each in two calls: one
 * measures, one fills a buffer of that size. The window-text helpers wrap these around
 * GetWindowTextW and SetWindowTextW.
 */
#include "win32_view/wide_text.h"

namespace yz {

std::wstring widen(std::string_view utf8) {
  // Returns early on empty input, since these functions treat a size of 0 as an error.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), units);
  return text;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

std::string window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  // One extra unit holds the terminator. The text is then resized to the count actually copied,
  // which can be shorter.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return narrow(text);
}

void set_window_text(HWND window, std::string_view utf8) { SetWindowTextW(window, widen(utf8).c_str()); }

}  // namespace yz
