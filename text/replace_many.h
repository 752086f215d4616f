// Batch find-and-replace over GBK texts.
#ifndef YANZHOU_TEXT_REPLACE_MANY_H_
#define YANZHOU_TEXT_REPLACE_MANY_H_

#include <optional>
#include <string>
#include <string_view>

namespace yz {

struct ReplaceOptions {
  std::optional<long> max_count;       // per pair; not given: every occurrence; 0 or less: none
  std::optional<long> start;           // 1-based byte position; not given, 0 or less: 1
  std::optional<bool> case_sensitive;  // not given: false (ASCII letters fold)
};

// Applies up to five (find, replace) pairs one after the other, each to the
// result of the one before. Occurrences match only at GBK character
// boundaries, never inside a double-byte character (a start inside one moves
// to the next character), and only ASCII letters fold when case is ignored.
// A pair with an empty find text changes nothing. Texts end at their first
// zero byte. Returns the new text; the work is linear in the text's length.
std::string replace_many(std::string_view text, const ReplaceOptions& options, std::string_view find1,
                         std::string_view replace1, std::string_view find2 = {}, std::string_view replace2 = {},
                         std::string_view find3 = {}, std::string_view replace3 = {}, std::string_view find4 = {},
                         std::string_view replace4 = {}, std::string_view find5 = {}, std::string_view replace5 = {});

}  // namespace yz

#endif  // YANZHOU_TEXT_REPLACE_MANY_H_
