// JsonDocument's structural edits by path, its sub-documents (handles that
// share a node of the tree) and the operations that insert copies of another
// document's root.
#include <string>

#include "json/document_internal.h"
#include "json/json_document.h"
#include "json/member_table.h"
#include "json/node_list.h"

namespace yz {

using docdetail::guarded;
using docdetail::look_up;
using docdetail::resolve_creating;
using docdetail::units_from_gbk;
using docdetail::units_from_wide;

namespace {

// Resolves the path with resolve_creating rather than look_up, and fails unless the path ends on
// an object. The result is whatever yz::remove_member reports for the name.
bool remove_member_at(JsonNode* root, std::u16string_view path, std::u16string_view name) {
  JsonNode* node = resolve_creating(root, path);
  if (node == nullptr || node->kind != JsonKind::Object) return false;
  return yz::remove_member(node, name);
}

// Works like remove_member_at but for arrays. The index goes to remove_at unchecked, so checking
// its range is left to remove_at.
bool remove_element_at(JsonNode* root, std::u16string_view path, int index) {
  JsonNode* node = resolve_creating(root, path);
  if (node == nullptr || node->kind != JsonKind::Array) return false;
  return remove_at(node, index);
}

// clear keeps the node's kind and place, so an object at the path stays an object with no members.
// Any node the path resolves to gives true.
bool clear_node_at(JsonNode* root, std::u16string_view path) {
  JsonNode* node = resolve_creating(root, path);
  if (node == nullptr) return false;
  yz::clear(node);
  return true;
}

// Resolves the path with creation, copies `source` onto the target's heap
// and hands both to `place`, which takes over the copy when it succeeds.
// `source` null (the other document is empty) changes nothing.
template <typename Place>
bool place_copy(JsonNode* root, std::u16string_view path, const JsonNode* source, Place place) {
  // This test comes before the path is resolved, so an empty other document leaves this tree
  // untouched.
  if (source == nullptr) return false;
  JsonNode* node = resolve_creating(root, path);
  if (node == nullptr) return false;
  // The copy is made on the target node's heap, so its nodes come from the same allocator as the
  // tree they join.
  JsonNode* copy = deep_copy(source, node->heap);
  if (copy == nullptr) return false;
  // When placing fails, the copy was never linked. Releasing its single reference frees the whole
  // copied subtree.
  if (!place(node, copy)) {
    yz::release(copy);
    return false;
  }
  return true;
}

// Uses look_up, so reading never changes the tree. The caller's vector is replaced only after
// every handle is built; when the path misses or ends on a scalar, the vector is left as it was
// and 0 is returned. Example: an array of three elements gives three handles, each sharing one
// element, and returns 3.
template <typename Convert>
int children_at(JsonNode* root, std::u16string_view path, std::vector<JsonDocument>& children, Convert share) {
  JsonNode* node = look_up(root, path);
  if (node == nullptr || (node->kind != JsonKind::Array && node->kind != JsonKind::Object)) {
    return 0;
  }
  const std::int32_t count = child_count(node);
  std::vector<JsonDocument> found;
  found.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) found.push_back(share(child_at(node, i)));
  children = std::move(found);
  return count;
}

}  // namespace

void JsonDocument::detach_root() noexcept {
  // A root without a parent, such as a whole document or an already detached node, leaves nothing
  // to do.
  JsonNode* parent = root_ ? root_->parent : nullptr;
  if (parent == nullptr) return;
  // The container's reference goes with the link; this handle's own
  // reference keeps the node alive.
  guarded(false, [&] {
    if (parent->kind == JsonKind::Object) {
      // The key is copied out before removal because key_of only views text held by the parent's
      // member table, which the removal may free.
      const std::u16string key(yz::key_of(root_));
      return yz::remove_member(parent, key);
    }
    const std::int32_t count = child_count(parent);
    // Elements are matched by identity, and only the first slot holding this node is removed. A
    // node not found gives false.
    for (std::int32_t i = 0; i < count; ++i) {
      if (element_at(parent, i) == root_) return remove_at(parent, i);
    }
    return false;
  });
}

// The _w variants read path and name as UTF-16 bytes through units_from_wide. The others convert
// through units_from_gbk. Both kinds share the same anonymous-namespace worker.
bool JsonDocument::remove_member_w(std::string_view path_utf16, std::string_view name_utf16) {
  return guarded(false,
                 [&] { return remove_member_at(root_, units_from_wide(path_utf16), units_from_wide(name_utf16)); });
}

bool JsonDocument::remove_member(std::string_view path, std::string_view name) {
  return guarded(false, [&] { return remove_member_at(root_, units_from_gbk(path), units_from_gbk(name)); });
}

bool JsonDocument::remove_element(std::string_view path, int index) {
  return guarded(false, [&] { return remove_element_at(root_, units_from_gbk(path), index); });
}

bool JsonDocument::remove_element_w(std::string_view path_utf16, int index) {
  return guarded(false, [&] { return remove_element_at(root_, units_from_wide(path_utf16), index); });
}

bool JsonDocument::clear_at(std::string_view path) {
  return guarded(false, [&] { return clear_node_at(root_, units_from_gbk(path)); });
}

bool JsonDocument::clear_at_w(std::string_view path_utf16) {
  return guarded(false, [&] { return clear_node_at(root_, units_from_wide(path_utf16)); });
}

bool JsonDocument::put_copy(std::string_view path, std::string_view name, const JsonDocument& other) {
  return guarded(false, [&] {
    // The key is built once, before place_copy, so the placing lambda refers to a string that
    // lives for the whole call.
    const std::u16string key = units_from_gbk(name);
    return place_copy(root_, units_from_gbk(path), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return put_member(node, key, copy); });
  });
}

bool JsonDocument::put_copy_w(std::string_view path_utf16, std::string_view name_utf16, const JsonDocument& other) {
  return guarded(false, [&] {
    const std::u16string key = units_from_wide(name_utf16);
    return place_copy(root_, units_from_wide(path_utf16), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return put_member(node, key, copy); });
  });
}

// Read-only: it goes through look_up and find_member, unlike node_document, which resolves through
// resolve_creating.
JsonDocument JsonDocument::member_document(std::string_view path, std::string_view name) const {
  return guarded(JsonDocument(),
                 [&] { return sharing(find_member(look_up(root_, units_from_gbk(path)), units_from_gbk(name))); });
}

JsonDocument JsonDocument::member_document_w(std::string_view path_utf16, std::string_view name_utf16) const {
  return guarded(JsonDocument(), [&] {
    return sharing(find_member(look_up(root_, units_from_wide(path_utf16)), units_from_wide(name_utf16)));
  });
}

// The other document's root is placed as one element, so an array source becomes a nested array.
// append_all spreads its elements instead.
bool JsonDocument::append_copy(std::string_view path, const JsonDocument& other) {
  return guarded(false, [&] {
    return place_copy(root_, units_from_gbk(path), other.root_,
                      [](JsonNode* node, JsonNode* copy) { return append(node, copy); });
  });
}

bool JsonDocument::append_copy_w(std::string_view path_utf16, const JsonDocument& other) {
  return guarded(false, [&] {
    return place_copy(root_, units_from_wide(path_utf16), other.root_,
                      [](JsonNode* node, JsonNode* copy) { return append(node, copy); });
  });
}

// The position goes to insert_at unchecked, after the copy is made. An out-of-range position
// therefore costs a copy that is then released.
bool JsonDocument::insert_copy(std::string_view path, int position, const JsonDocument& other) {
  return guarded(false, [&] {
    return place_copy(root_, units_from_gbk(path), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return insert_at(node, position, copy); });
  });
}

bool JsonDocument::insert_copy_w(std::string_view path_utf16, int position, const JsonDocument& other) {
  return guarded(false, [&] {
    return place_copy(root_, units_from_wide(path_utf16), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return insert_at(node, position, copy); });
  });
}

// child_at picks element_at or member_at by the node's kind and gives null for any other kind or a
// null node.
JsonDocument JsonDocument::child_document(std::string_view path, int index) const {
  return guarded(JsonDocument(), [&] { return sharing(child_at(look_up(root_, units_from_gbk(path)), index)); });
}

JsonDocument JsonDocument::child_document_w(std::string_view path_utf16, int index) const {
  return guarded(JsonDocument(), [&] { return sharing(child_at(look_up(root_, units_from_wide(path_utf16)), index)); });
}

// The copy replaces the child at index through replace_at. If replace_at refuses, place_copy
// releases the copy and the old child stays.
bool JsonDocument::replace_copy(std::string_view path, int index, const JsonDocument& other) {
  return guarded(false, [&] {
    return place_copy(root_, units_from_gbk(path), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return replace_at(node, index, copy); });
  });
}

bool JsonDocument::replace_copy_w(std::string_view path_utf16, int index, const JsonDocument& other) {
  return guarded(false, [&] {
    return place_copy(root_, units_from_wide(path_utf16), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return replace_at(node, index, copy); });
  });
}

// Non-const, unlike child_document and member_document, because it resolves through
// resolve_creating. The returned handle shares the node, so edits through it change this tree.
JsonDocument JsonDocument::node_document(std::string_view path) {
  return guarded(JsonDocument(), [&] { return sharing(resolve_creating(root_, units_from_gbk(path))); });
}

JsonDocument JsonDocument::node_document_w(std::string_view path_utf16) {
  return guarded(JsonDocument(), [&] { return sharing(resolve_creating(root_, units_from_wide(path_utf16))); });
}

int JsonDocument::children_w(std::string_view path_utf16, std::vector<JsonDocument>& children) const {
  // sharing turns each child into a handle on the same node, not a copy.
  return guarded(0, [&] { return children_at(root_, units_from_wide(path_utf16), children, sharing); });
}

int JsonDocument::children(std::string_view path, std::vector<JsonDocument>& children) const {
  return guarded(0, [&] { return children_at(root_, units_from_gbk(path), children, sharing); });
}

JsonDocument JsonDocument::copy_document_w(std::string_view path_utf16) {
  return guarded(JsonDocument(), [&] { return copy_document_units(units_from_wide(path_utf16)); });
}

JsonDocument JsonDocument::copy_document(std::string_view path) {
  return guarded(JsonDocument(), [&] { return copy_document_units(units_from_gbk(path)); });
}

// Resolves through resolve_creating even though it only copies, so this method is not const.
JsonDocument JsonDocument::copy_document_units(std::u16string_view path) {
  return guarded(JsonDocument(), [&] {
    const JsonNode* node = resolve_creating(root_, path);
    if (node == nullptr) return JsonDocument();
    // An allocator of its own: the copy shares nothing with this tree, so it
    // may be handed to another thread. The allocator frees itself with its
    // last block, so a placeholder node keeps it alive until the copy either
    // holds blocks of its own or has failed and given back what it made.
    JsonNode* placeholder = yz::create_null();
    if (placeholder == nullptr) return JsonDocument();
    // The copy's nodes come from the placeholder's fresh heap, not from this tree's heap.
    JsonNode* copy = deep_copy(node, placeholder->heap);
    // The placeholder is released only after deep_copy returns, so the heap outlives the copy's
    // allocations. If the copy failed, the heap goes with the placeholder's release.
    yz::release(placeholder);
    return JsonDocument(copy);
  });
}

bool JsonDocument::merge_object(std::string_view path, const JsonDocument& other) {
  return guarded(false, [&] {
    const JsonNode* source = other.root_;
    // Only an object source merges here; array sources go through append_all.
    if (source == nullptr || source->kind != JsonKind::Object) return false;
    JsonNode* node = resolve_creating(root_, units_from_gbk(path));
    // make_object keeps an existing object's members, so members missing from the source stay and
    // same-named ones are replaced. A node of another kind is first turned into an empty object,
    // which loses its old value.
    if (node == nullptr || !make_object(node)) return false;
    // Counted once: when the source is the node itself, puts replace in
    // place and the count stays.
    const std::int32_t count = child_count(source);
    for (std::int32_t i = 0; i < count; ++i) {
      const JsonNode* member = member_at(source, i);
      // A failure part way leaves the members already put in place; nothing is rolled back.
      if (member == nullptr) return false;
      // The key is copied because the member's key text belongs to the source table. When source
      // is node, the put may replace that very member.
      const std::u16string key(yz::key_of(member));
      JsonNode* copy = deep_copy(member, node->heap);
      if (copy == nullptr) return false;
      if (!put_member(node, key, copy)) {
        yz::release(copy);
        return false;
      }
    }
    return true;
  });
}

bool JsonDocument::append_all(std::string_view path, const JsonDocument& other) {
  return guarded(false, [&] {
    const JsonNode* source = other.root_;
    // Only an array source is spread; any other kind gives false before the path is resolved.
    if (source == nullptr || source->kind != JsonKind::Array) return false;
    JsonNode* node = resolve_creating(root_, units_from_gbk(path));
    // make_array leaves an existing array untouched, so the copies go after its current elements.
    if (node == nullptr || !make_array(node)) return false;
    // Counted once, so that appending an array to itself ends.
    const std::int32_t count = child_count(source);
    for (std::int32_t i = 0; i < count; ++i) {
      const JsonNode* element = element_at(source, i);
      if (element == nullptr) return false;
      JsonNode* copy = deep_copy(element, node->heap);
      if (copy == nullptr) return false;
      // As in merge_object, elements appended before a failure stay appended.
      if (!append(node, copy)) {
        yz::release(copy);
        return false;
      }
    }
    return true;
  });
}

bool JsonDocument::insert_member_copy_w(std::string_view path_utf16, int position, std::string_view name_utf16,
                                        const JsonDocument& other) {
  return guarded(false, [&] {
    // The name is converted once, outside the lambda. insert_member_at then receives position, key
    // and copy, and place_copy releases the copy if it is refused.
    const std::u16string key = units_from_wide(name_utf16);
    return place_copy(root_, units_from_wide(path_utf16), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return insert_member_at(node, position, key, copy); });
  });
}

bool JsonDocument::insert_member_copy(std::string_view path, int position, std::string_view name,
                                      const JsonDocument& other) {
  return guarded(false, [&] {
    // Same steps as insert_member_copy_w, with path and name converted through units_from_gbk.
    const std::u16string key = units_from_gbk(name);
    return place_copy(root_, units_from_gbk(path), other.root_,
                      [&](JsonNode* node, JsonNode* copy) { return insert_member_at(node, position, key, copy); });
  });
}

}  // namespace yz
