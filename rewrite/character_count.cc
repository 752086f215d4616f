/*
 * Computes the displayed count from the GBK bytes of the text with "\r\n" breaks, one byte being
 * one half. number() prints halves / 2 and adds ".5" when halves is odd, so 33 halves print as
 * "16.5".
 */
#include "rewrite/character_count.h"

#include <algorithm>

#include "text/code_page.h"
#include "text/line_breaks.h"

namespace yz {

std::string CharacterCount::number() const { return std::to_string(halves / 2) + (halves % 2 != 0 ? ".5" : ""); }

std::string CharacterCount::label() const { return "伪原创：" + number() + "字"; }

std::size_t gbk_byte_count(std::string_view utf8) {
  // Each character GBK cannot hold turns into one "?" byte; it counts two.
  const std::string gbk = utf8_to_gbk(utf8);
  const auto marks_before = static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '?'));
  const auto marks_after = static_cast<std::size_t>(std::count(gbk.begin(), gbk.end(), '?'));
  return gbk.size() + (marks_after - std::min(marks_after, marks_before));
}

CharacterCount count_for_label(std::string_view utf8_text) {
  return CharacterCount{gbk_byte_count(to_crlf(utf8_text))};
}

}  // namespace yz
