// JsonNode: one value of a reference-counted JSON tree, and the node-level
// operations on it (creation, change of kind, reference counting, copying).
//
// Ownership: a node is made with ref_count 1, owned by its creator. A
// container (array or object) holds exactly one reference to each child; a
// child holds no reference to its parent. A node owns its string, literal and
// its NodeList / MemberTable. All of them come from the node's `heap`; a node
// made without a heap gets a fresh heap of its own (the root of a new tree).
//
// Failure: creators return null when memory runs out; operations on a null
// node (or a node of the wrong kind where one is required) return null,
// false or 0 and change nothing. Nothing here throws.
//
// Threading: only ref_count is atomic; a tree is used by one thread at a time.
//
// Element and member operations are in node_list.h and member_table.h.
#ifndef YANZHOU_JSON_JSON_NODE_H_
#define YANZHOU_JSON_JSON_NODE_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json_heap.h"

namespace yz {

enum class JsonKind : std::int32_t {
  Null = 0,
  Double = 1,
  Integer = 2,
  Boolean = 3,
  String = 4,
  Array = 5,
  Object = 6,
};

struct JsonNode;

// A growable list of node pointers: the elements of an array, or the member
// order of an object. The items array is allocated on the first insert.
struct NodeList {
  JsonHeap* heap = nullptr;
  std::int32_t count = 0;
  std::int32_t capacity = 8;
  JsonNode** items = nullptr;
};

// The members of an object: hashed buckets (chained through the member
// nodes' next_in_bucket) plus `order`, the members in the order their keys
// were first added. The bucket array is allocated on the first put.
struct MemberTable {
  JsonHeap* heap = nullptr;
  JsonNode** buckets = nullptr;
  std::int32_t capacity = 11;
  std::int32_t count = 0;
  std::int32_t threshold = 8;
  float load_factor = 0.75f;
  NodeList order;
};

// Texts stored in the tree (strings, literals, keys) are zero-terminated
// UTF-16 with their length in code units kept just before the first unit;
// read them with stored_text().
struct JsonNode {
  std::atomic<std::int32_t> ref_count{1};
  JsonHeap* heap = nullptr;
  std::uint32_t key_hash = 0;
  char16_t* key = nullptr;  // held by the parent's MemberTable (names are shared per heap)
  union Payload {
    double number;
    std::int64_t integer;
    std::int32_t boolean;
    char16_t* string;
    NodeList* list;
    MemberTable* table;
  } payload{};
  JsonNode* next_in_bucket = nullptr;
  JsonKind kind = JsonKind::Null;
  JsonNode* parent = nullptr;
  char16_t* literal = nullptr;  // "null", "true"/"false" or a number's text
};

// The text of a stored string / literal / key; empty for null.
std::u16string_view stored_text(const char16_t* stored);
inline std::u16string_view string_of(const JsonNode* n) {
  return n && n->kind == JsonKind::String ? stored_text(n->payload.string) : std::u16string_view();
}
inline std::u16string_view literal_of(const JsonNode* n) { return n ? stored_text(n->literal) : std::u16string_view(); }
inline std::u16string_view key_of(const JsonNode* n) { return n ? stored_text(n->key) : std::u16string_view(); }

// Creation. `heap` null: a fresh heap. A number's literal, when not given, is
// made from the value (shortest text that reads back as the value).
JsonNode* create_object(JsonHeap* heap = nullptr);
JsonNode* create_array(JsonHeap* heap = nullptr);
JsonNode* create_null(JsonHeap* heap = nullptr);
JsonNode* create_boolean(bool value, JsonHeap* heap = nullptr);
JsonNode* create_double(double value, std::optional<std::u16string_view> literal = std::nullopt,
                        JsonHeap* heap = nullptr);
JsonNode* create_integer(std::int64_t value, std::optional<std::u16string_view> literal = std::nullopt,
                         JsonHeap* heap = nullptr);
JsonNode* create_string(std::u16string_view text, JsonHeap* heap = nullptr);
// From UTF-16 bytes (little-endian), up to the first zero unit.
JsonNode* create_string_utf16_bytes(std::string_view bytes, JsonHeap* heap = nullptr);
// From a GBK text (code page 936).
JsonNode* create_string_gbk(std::string_view gbk, JsonHeap* heap = nullptr);

// Change of kind in place (place, key and parent kept): the old payload and
// literal are destroyed first. false for a null node or when memory runs out
// (the node is then left Null). make_object / make_array leave a node that
// already has the kind untouched.
bool set_null(JsonNode* node);
bool set_boolean(JsonNode* node, bool value);
bool set_double(JsonNode* node, double value, std::optional<std::u16string_view> literal = std::nullopt);
bool set_integer(JsonNode* node, std::int64_t value, std::optional<std::u16string_view> literal = std::nullopt);
bool set_string(JsonNode* node, std::u16string_view text);
bool make_object(JsonNode* node);
bool make_array(JsonNode* node);

// Empties a node, keeping its kind: children released (capacity kept), a
// string freed, other payloads zeroed; the literal is freed.
void clear(JsonNode* node);

// Reference counting. release() returns the new count (0 for a null node);
// at 0 the node leaves its parent, then its payload and the node are freed.
// Releasing never fails and handles any depth without recursion.
void add_ref(JsonNode* node);
std::int32_t release(JsonNode* node);

// A new detached tree equal to `node` (numbers get literals made from their
// values), on `heap` or, when null, on the source node's heap. Any depth.
// Null when memory runs out (nothing is leaked).
JsonNode* deep_copy(const JsonNode* node, JsonHeap* heap = nullptr);

// Number of elements of an array or members of an object; 0 otherwise.
std::int32_t child_count(const JsonNode* node);
// element_at for an array, member_at for an object, null otherwise.
JsonNode* child_at(const JsonNode* node, std::int32_t index);

// The literal a number made from a value gets.
std::u16string number_text(double value);
std::u16string number_text(std::int64_t value);

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_NODE_H_
