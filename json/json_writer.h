// The serializer: writes a node and everything below it as JSON text.
//
// Numbers are written as their literal, members in member order, strings
// with a small set of backslash escapes (never \u). Compact by default;
// `pretty` breaks objects (never arrays) into CRLF lines indented with tabs.
// Handles any depth without recursion; the tree is only read.
//
// Failure: a null node gives the empty text. When memory runs out, the text
// written so far is returned.
#ifndef YANZHOU_JSON_JSON_WRITER_H_
#define YANZHOU_JSON_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_node.h"

namespace yz {

struct JsonWriteOptions {
  bool pretty = false;
  bool escape = true;                    // false: strings and names written as stored
  std::int32_t initial_capacity = 1024;  // bytes; 0 or below means 1024
};

// The node as UTF-16 text (no terminator in the string).
std::u16string write_json(const JsonNode* node, const JsonWriteOptions& options = {});
// The node as GBK text (code page 936; characters GBK lacks become "?").
std::string write_json_gbk(const JsonNode* node, const JsonWriteOptions& options = {});

// A string with " \ / backspace tab LF CR FF escaped, up to its first zero unit.
std::u16string escape_string(std::u16string_view text);

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_WRITER_H_
