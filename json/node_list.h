// Array elements: append, insert, replace and remove by index.
//
// The list starts at 8 items and grows to 2 * capacity + 1 when full.
//
// Ownership: append / insert_at / replace_at take over the caller's
// reference to `node` on success; on failure the caller keeps it. `node`
// must be detached (no parent) and must not be an ancestor of the array.
// Removed or replaced elements are released.
#ifndef YANZHOU_JSON_NODE_LIST_H_
#define YANZHOU_JSON_NODE_LIST_H_

#include <cstdint>

#include "json/json_node.h"

namespace yz {

// These three turn a non-array into an empty array first.
bool append(JsonNode* array, JsonNode* node);
// position in 0..count, else false.
bool insert_at(JsonNode* array, std::int32_t position, JsonNode* node);
// Negative index: false. Below count: the old element is released and `node`
// takes its index. At or beyond count: Null elements fill the gap, then
// `node` is appended at the index.
bool replace_at(JsonNode* array, std::int32_t index, JsonNode* node);

// These need an array. Null / false for an index outside 0..count-1.
JsonNode* element_at(const JsonNode* array, std::int32_t index);
bool remove_at(JsonNode* array, std::int32_t index);

}  // namespace yz

#endif  // YANZHOU_JSON_NODE_LIST_H_
