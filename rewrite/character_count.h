// The count the user sees beside a result ("伪原创：N字"), computed once for
// every front end and the history.
//
// The rule is the count label's: half the GBK bytes of the text with "\r\n"
// line breaks, so a Chinese character and a line break count one and an
// ASCII letter half; a character GBK cannot hold counts one. Pure.
#ifndef YANZHOU_REWRITE_CHARACTER_COUNT_H_
#define YANZHOU_REWRITE_CHARACTER_COUNT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace yz {

struct CharacterCount {
  std::size_t halves = 0;  // the GBK byte count under the rule

  std::size_t whole() const { return halves / 2; }
  // "17" or "16.5".
  std::string number() const;
  // "伪原创：17字" (UTF-8).
  std::string label() const;
};

// The text's GBK byte count, with each character GBK cannot hold counted as
// two bytes; line breaks as they are.
std::size_t gbk_byte_count(std::string_view utf8);

// The count of a words-only result (UTF-8, any line breaks).
CharacterCount count_for_label(std::string_view utf8_text);

}  // namespace yz

#endif  // YANZHOU_REWRITE_CHARACTER_COUNT_H_
