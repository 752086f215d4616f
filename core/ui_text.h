// Helpers for the texts the window shows and the edges where they leave the
// system.
//
// The source files are UTF-8, while the window's controls keep their texts
// in GBK (their readers rely on it), so the window's fixed texts are written
// in UTF-8 and converted once with gbk(). All functions are pure and never
// fail.
#ifndef YANZHOU_CORE_UI_TEXT_H_
#define YANZHOU_CORE_UI_TEXT_H_

#include <string>
#include <string_view>

namespace yz {

// A UTF-8 literal of the program as a GBK text.
std::string gbk(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace yz

#endif  // YANZHOU_CORE_UI_TEXT_H_
