// The lenient single-pass JSON parser: reads UTF-16 text into an existing
// node without recursion (open containers live on an explicit stack).
//
// Accepts well-formed JSON plus single-quoted strings and names, unquoted
// names, and missing or extra commas. Numbers keep their exact text as the
// node's literal.
//
// Ownership: the parsed tree is built on `node`'s heap and hangs below
// `node`, which keeps its identity (its kind changes to that of the text's
// top-level value). The caller keeps its reference to `node`.
//
// Failure: a negative code from the table below, with `node` left empty (its
// kind at the time of the error kept) and *error_position set to where the
// scan stopped (the text's length + 1 for kJsonUnclosed).
#ifndef YANZHOU_JSON_JSON_PARSER_H_
#define YANZHOU_JSON_JSON_PARSER_H_

#include <cstdint>

#include "json/json_node.h"

namespace yz {

inline constexpr int kJsonOk = 0;
inline constexpr int kJsonNoText = -2;  // no node, no text, or length 0
inline constexpr int kJsonNoMemory = -3;
inline constexpr int kJsonMisplaced = -4;  // a value, name or colon where none may stand
inline constexpr int kJsonUnclosed = -5;   // text ended inside a container
inline constexpr int kJsonBadToken = -6;   // not a literal, number or closed string

// Parses `length` code units of `text` (which need not be zero-terminated)
// into `node`. decode_escapes: \uXXXX becomes the code unit; otherwise it is
// kept as written. error_position may be null; on success it receives 0.
int parse_into(JsonNode* node, const char16_t* text, std::int64_t length, bool decode_escapes,
               std::int64_t* error_position);

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_PARSER_H_
