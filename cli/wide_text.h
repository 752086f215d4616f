// Chinese text laid out in lines: how many columns a character takes on a
// terminal, and where a line may not be broken. The help and the manual
// page both break their lines by these rules.
#ifndef YANZHOU_CLI_WIDE_TEXT_H_
#define YANZHOU_CLI_WIDE_TEXT_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace yz {

// The code point of UTF-8 `text` at `i`, advancing `i` past it; a byte that
// starts no whole sequence is taken as one character of its own value.
char32_t next_code_point(std::string_view text, std::size_t& i);

// A wide character: CJK, Hangul, the full-width forms. It takes two columns
// on a terminal, and a line may break before or after it.
bool is_wide(char32_t cp);

// Columns the text takes on a terminal (two for a wide character).
std::size_t columns_of(std::string_view text);

// The lines of `text`, split at "\n" (an empty one where two meet); none
// for "". The views point into `text`.
std::vector<std::string_view> lines_of(std::string_view text);

// Punctuation that never begins a line (，。、）” ...) and that never ends
// one (（“ ...).
bool never_starts_line(char32_t cp);
bool never_ends_line(char32_t cp);

}  // namespace yz

#endif  // YANZHOU_CLI_WIDE_TEXT_H_
