// Paths that name a node of a JSON tree from its root, such as
// "trans_result[0].dst": name steps separated by dots, index steps in
// brackets, and the two ways of following such a path from a root: look-up
// (nothing is changed; a missing step gives no node) and look-up with
// creation (missing steps are made, nodes of the wrong kind converted).
//
// The syntax is lenient and never fails: empty steps are dropped (a.b, .a.b
// and a..b are one path), an index that is not a number reads as 0, and a
// backslash before '.', '[', ']' or another backslash makes that character
// part of a name (a\.b names the single member "a.b").
#ifndef YANZHOU_JSON_JSON_PATH_H_
#define YANZHOU_JSON_JSON_PATH_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

struct PathSegment {
  enum Kind : int { kName = 1, kIndex = 2 };

  Kind kind = kName;
  std::u16string name;  // kName only
  std::int32_t index = 0;  // kIndex only

  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// Splits a UTF-16 path into its steps. The empty path gives no steps, which
// names the root. May throw std::bad_alloc; callers at the library boundary
// catch it.
std::vector<PathSegment> parse_json_path(std::u16string_view path);

// Reads a decimal integer the way index steps are read: optional leading
// blanks, an optional sign, then digits up to the first non-digit; no digits
// read as 0. Values beyond 32 bits wrap.
std::int32_t read_path_index(std::u16string_view text);

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_PATH_H_
