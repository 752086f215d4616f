// Helpers shared by the node, member-table, list, parser and writer files:
// stored texts, raw list and table operations without the public checks.
// Internal to the json library.
#ifndef YANZHOU_JSON_NODE_INTERNAL_H_
#define YANZHOU_JSON_NODE_INTERNAL_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/json_node.h"

namespace yz::detail {

// Stored text: a uint32 unit count, the units, a zero unit.
inline std::size_t stored_text_bytes(std::size_t units) { return sizeof(std::uint32_t) + 2 * (units + 1); }

inline char16_t* store_text(JsonHeap* heap, const char16_t* units, std::size_t count) {
  if (count > 0x7FFFFFF0u) return nullptr;
  auto* block = static_cast<char*>(heap->allocate(stored_text_bytes(count)));
  if (!block) return nullptr;
  auto n = static_cast<std::uint32_t>(count);
  std::memcpy(block, &n, sizeof n);
  auto* text = reinterpret_cast<char16_t*>(block + sizeof n);
  if (count) std::memcpy(text, units, count * 2);
  text[count] = 0;
  return text;
}
inline char16_t* store_text(JsonHeap* heap, std::u16string_view s) { return store_text(heap, s.data(), s.size()); }

// The literals of null and the booleans are shared, never allocated: there
// are many of them and they never change.
struct SharedLiteral {
  std::uint32_t units;
  char16_t text[6];
};
inline SharedLiteral shared_null{4, u"null"};
inline SharedLiteral shared_true{4, u"true"};
inline SharedLiteral shared_false{5, u"false"};

inline bool is_shared_literal(const char16_t* text) {
  return text == shared_null.text || text == shared_true.text || text == shared_false.text;
}

inline void free_text(JsonHeap* heap, char16_t* text) {
  if (!text || is_shared_literal(text)) return;
  char* block = reinterpret_cast<char*>(text) - sizeof(std::uint32_t);
  std::uint32_t n;
  std::memcpy(&n, block, sizeof n);
  heap->free(block, stored_text_bytes(n));
}

// Member names: a name is stored once per heap and counted; acquire_key
// gives the stored text (null when memory runs out), release_key gives one
// use back.
char16_t* acquire_key(JsonHeap* heap, std::u16string_view key, std::uint32_t hash);
void release_key(JsonHeap* heap, char16_t* key);

// A node of `kind` with an empty payload; `heap` must not be null.
JsonNode* new_node(JsonHeap* heap, JsonKind kind);
// Makes the container payload for a node that has none (kind already set).
bool attach_container(JsonNode* node);

// Raw list operations (no parent bookkeeping). false when memory runs out.
bool list_reserve_one(NodeList* list);
bool list_push(NodeList* list, JsonNode* node);
bool list_insert(NodeList* list, std::int32_t position, JsonNode* node);
void list_remove_index(NodeList* list, std::int32_t index);
std::int32_t list_index_of(const NodeList* list, const JsonNode* node);

// Member put without the public checks; `node` is detached. The new member
// goes to `position` of the order (-1: the end).
bool table_put(JsonNode* object, std::u16string_view key, std::uint32_t hash, JsonNode* node, std::int32_t position);
// Takes a member out of its object's buckets, order and count, frees its key
// and clears its parent; the reference the object held passes to the caller.
void table_unlink(JsonNode* object, JsonNode* member);

// Takes `node` out of its parent's container (its reference passes to the
// caller); nothing for a detached node.
void detach_from_parent(JsonNode* node);

}  // namespace yz::detail

#endif  // YANZHOU_JSON_NODE_INTERNAL_H_
