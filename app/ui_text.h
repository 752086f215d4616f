// Helpers for the texts the window shows and the edges where they leave the
// system.
//
// The source files are UTF-8, while every text inside the system is GBK, so
// the window's fixed texts are written in UTF-8 and converted once with gbk().
// Edit boxes inside the system use "\r\n" line breaks (the count rule counts
// two bytes for each); the outside world (Qt widgets, the console) uses "\n".
// All functions are pure and never fail.
#ifndef YANZHOU_APP_UI_TEXT_H_
#define YANZHOU_APP_UI_TEXT_H_

#include <string>
#include <string_view>

namespace yz {

// A UTF-8 literal of the program as a GBK text.
std::string gbk(std::string_view utf8);

// Every "\r\n", lone "\r" and lone "\n" becomes "\r\n".
std::string to_crlf(std::string_view text);
// Every "\r\n" and lone "\r" becomes "\n".
std::string to_lf(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace yz

#endif  // YANZHOU_APP_UI_TEXT_H_
