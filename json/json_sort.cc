#include "json/json_sort.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "json/document_internal.h"

namespace yz {

using docdetail::guarded;
using docdetail::look_up;
using docdetail::units_from_gbk;
using docdetail::units_from_wide;

namespace {

// One root-locale collator per thread: making one costs far more than a
// sort of a few members, and an instance is not shared across threads.
const icu::Collator* root_collator() {
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return collator.get();
}

// The entries of the list that holds an array's elements or an object's
// member order, or null for other kinds.
NodeList* ordered_list(JsonNode* node) {
  if (node == nullptr) return nullptr;
  if (node->kind == JsonKind::Array) return node->payload.list;
  if (node->kind == JsonKind::Object && node->payload.table != nullptr) {
    return &node->payload.table->order;
  }
  return nullptr;
}

}  // namespace

bool sort_members_by_name(JsonNode* node, bool descending) {
  if (node == nullptr || node->kind != JsonKind::Object) return false;
  const icu::Collator* collator = root_collator();
  if (collator == nullptr) return false;
  NodeList* order = ordered_list(node);
  if (order == nullptr || order->count < 2) return true;
  auto compare = [collator, descending](JsonNode* a, JsonNode* b) {
    std::u16string_view left = key_of(a);
    std::u16string_view right = key_of(b);
    if (descending) std::swap(left, right);
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<int>(collator->compare(left.data(), static_cast<int32_t>(left.size()), right.data(),
                                              static_cast<int32_t>(right.size()), status));
  };
  quicksort_entries(order->items, 0, order->count - 1, compare);
  return true;
}

void sort_children_with(JsonNode* node, JsonChildCompare compare, void* user) {
  NodeList* list = ordered_list(node);
  if (compare == nullptr || list == nullptr || list->count < 2) return;
  auto by_caller = [compare, user](JsonNode* a, JsonNode* b) {
    return compare(reinterpret_cast<JsonNodeHandle>(a), reinterpret_cast<JsonNodeHandle>(b), user);
  };
  // The caller's comparison may throw or touch the tree; sorting a snapshot
  // and writing it back only when the list is as it was keeps the list from
  // ever holding a node twice.
  const std::int32_t count = list->count;
  JsonNode** const items = list->items;
  std::vector<JsonNode*> snapshot(items, items + count);
  quicksort_entries(snapshot.data(), 0, count - 1, by_caller);
  if (list->count == count && list->items == items) std::copy(snapshot.begin(), snapshot.end(), items);
}

bool JsonDocument::sort_members_w(std::string_view path_utf16, bool descending) {
  return guarded(false, [&] { return sort_members_by_name(look_up(root_, units_from_wide(path_utf16)), descending); });
}

bool JsonDocument::sort_members(std::string_view path, bool descending) {
  return guarded(false, [&] { return sort_members_by_name(look_up(root_, units_from_gbk(path)), descending); });
}

void JsonDocument::sort_children_w(std::string_view path_utf16, JsonChildCompare compare, void* user) {
  guarded(false, [&] {
    sort_children_with(look_up(root_, units_from_wide(path_utf16)), compare, user);
    return true;
  });
}

void JsonDocument::sort_children(std::string_view path, JsonChildCompare compare, void* user) {
  guarded(false, [&] {
    sort_children_with(look_up(root_, units_from_gbk(path)), compare, user);
    return true;
  });
}

}  // namespace yz
