// UTF-8 <-> UTF-16 at the edge of the Win32 view: the model and everything
// below it speak UTF-8 (or GBK through the model); the window system speaks
// UTF-16. Invalid UTF-8 becomes U+FFFD; nothing else is lost either way.
#ifndef YANZHOU_WIN32_VIEW_WIDE_TEXT_H_
#define YANZHOU_WIN32_VIEW_WIDE_TEXT_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace yz {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The window's text as UTF-8 (GetWindowTextW), and setting it from UTF-8.
std::string window_text(HWND window);
void set_window_text(HWND window, std::string_view utf8);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_WIDE_TEXT_H_
