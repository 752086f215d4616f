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

#include "json/json_node.h"

namespace yz {

struct PathSegment {
  enum Kind : int { kName = 1, kIndex = 2 };

  Kind kind = kName;
  std::u16string name;     // kName only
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

// Look-up: the node the steps lead to from `root`, or null. No steps name
// the root. A name step needs an object with exactly that member; an index
// step takes an array's element or an object's member by position.
JsonNode* look_up_path(JsonNode* root, const std::vector<PathSegment>& steps);

// Look-up with creation: a name step first turns the current node into an
// object (discarding what it held) and adds a Null member when the name is
// missing; an index step turns it into an array and appends Null elements
// up to the index. Null for a null root, a negative index, or when memory
// runs out (steps made before that stay).
JsonNode* resolve_path_creating(JsonNode* root, const std::vector<PathSegment>& steps);

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_PATH_H_
