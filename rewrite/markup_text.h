// Small checks on UTF-8 text that the markup parsers share.
#ifndef YANZHOU_REWRITE_MARKUP_TEXT_H_
#define YANZHOU_REWRITE_MARKUP_TEXT_H_

#include <string>
#include <string_view>

namespace yz::markup_internal {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// True when text has at least one letter (any script): a text of only
// spaces, digits and punctuation has nothing to rewrite.
bool has_words(std::string_view text);

bool is_ascii_space(char c);

// text with every run of ASCII whitespace made one space, as a browser shows
// it outside <pre>.
std::string collapse_ascii_spaces(std::string_view text);

}  // namespace yz::markup_internal

#endif  // YANZHOU_REWRITE_MARKUP_TEXT_H_
