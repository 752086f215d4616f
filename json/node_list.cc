/*
 * Keeps an array's children in a growable pointer list allocated from the node's heap. The detail
 * functions change the list alone, while the public ones check the arguments and set or clear each
 * child's parent. A child's parent is set only after the list operation succeeds, so on failure
 * the caller still holds a detached node.
 */
#include "json/node_list.h"

#include "json/node_internal.h"

namespace yz {
namespace detail {

bool list_reserve_one(NodeList* list) {
  // A list with no items yet is allocated at its stored capacity; a full list grows to 2 *
  // capacity + 1 (4 becomes 9), refusing sizes past the int32 maximum. On failure the old items
  // stay.
  if (list->items && list->count < list->capacity) return true;
  std::int32_t capacity = list->capacity;
  if (list->items) {
    if (capacity > (0x7FFFFFFF - 1) / 2) return false;
    capacity = capacity * 2 + 1;
  }
  auto* items = static_cast<JsonNode**>(list->heap->allocate(sizeof(JsonNode*) * capacity));
  if (!items) return false;
  if (list->items) {
    std::memcpy(items, list->items, sizeof(JsonNode*) * list->count);
    list->heap->free(list->items, sizeof(JsonNode*) * list->capacity);
  }
  list->items = items;
  list->capacity = capacity;
  return true;
}

bool list_push(NodeList* list, JsonNode* node) {
  if (!list_reserve_one(list)) return false;
  list->items[list->count++] = node;
  return true;
}

bool list_insert(NodeList* list, std::int32_t position, JsonNode* node) {
  // The range is 0..count; inserting at 1 into a list of 3 shifts the pointers at 1 and 2 up by
  // one.
  if (position < 0 || position > list->count || !list_reserve_one(list)) return false;
  std::memmove(list->items + position + 1, list->items + position, sizeof(JsonNode*) * (list->count - position));
  list->items[position] = node;
  ++list->count;
  return true;
}

// There is no range check, so index must be below count; the freed last slot is set to null.
void list_remove_index(NodeList* list, std::int32_t index) {
  std::memmove(list->items + index, list->items + index + 1, sizeof(JsonNode*) * (list->count - index - 1));
  list->items[--list->count] = nullptr;
}

std::int32_t list_index_of(const NodeList* list, const JsonNode* node) {
  // Searched from the end: the last child is the one most often released.
  for (std::int32_t i = list->count; i-- > 0;) {
    if (list->items[i] == node) return i;
  }
  return -1;
}

// Object members go through table_unlink, which also gives back the member's name, while an array
// child is only removed from the list; neither path releases the node.
void detach_from_parent(JsonNode* node) {
  JsonNode* parent = node->parent;
  if (!parent) return;
  if (parent->kind == JsonKind::Object) {
    table_unlink(parent, node);
  } else if (parent->kind == JsonKind::Array) {
    NodeList* list = parent->payload.list;
    std::int32_t at = list_index_of(list, node);
    if (at >= 0) list_remove_index(list, at);
  }
  node->parent = nullptr;
}

}  // namespace detail

namespace {

bool acceptable_child(const JsonNode* container, const JsonNode* node) {
  return node && node != container && !node->parent;
}

NodeList* list_of(const JsonNode* array) {
  // Null for non-arrays, so element_at and remove_at fail without converting the node.
  return array && array->kind == JsonKind::Array ? array->payload.list : nullptr;
}

}  // namespace

bool append(JsonNode* array, JsonNode* node) {
  if (!array || !acceptable_child(array, node) || !make_array(array)) return false;
  if (!detail::list_push(array->payload.list, node)) return false;
  node->parent = array;
  return true;
}

bool insert_at(JsonNode* array, std::int32_t position, JsonNode* node) {
  if (!array || !acceptable_child(array, node) || !make_array(array)) return false;
  if (!detail::list_insert(array->payload.list, position, node)) return false;
  node->parent = array;
  return true;
}

bool replace_at(JsonNode* array, std::int32_t index, JsonNode* node) {
  if (!array || index < 0 || !acceptable_child(array, node) || !make_array(array)) return false;
  NodeList* list = array->payload.list;
  // Replacing inside the list allocates nothing.
  if (index < list->count) {
    JsonNode* old = list->items[index];
    list->items[index] = node;
    node->parent = array;
    old->parent = nullptr;
    release(old);
    return true;
  }
  // An index past the end pads with null nodes: with count 2 and index 5, fillers go to 2, 3 and
  // 4, then the node to 5.
  while (list->count < index) {
    JsonNode* filler = create_null(array->heap);
    if (!filler) return false;
    if (!detail::list_push(list, filler)) {
      release(filler);
      return false;
    }
    filler->parent = array;
  }
  if (!detail::list_push(list, node)) return false;
  node->parent = array;
  return true;
}

JsonNode* element_at(const JsonNode* array, std::int32_t index) {
  NodeList* list = list_of(array);
  if (!list || index < 0 || index >= list->count) return nullptr;
  return list->items[index];
}

bool remove_at(JsonNode* array, std::int32_t index) {
  NodeList* list = list_of(array);
  if (!list || index < 0 || index >= list->count) return false;
  JsonNode* old = list->items[index];
  detail::list_remove_index(list, index);
  // The reference the array held is given back once the node is out of the list.
  old->parent = nullptr;
  release(old);
  return true;
}

}  // namespace yz
