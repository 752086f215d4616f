#include "json/json_merge.h"

#include <string>
#include <vector>

#include "json/document_internal.h"
#include "json/json_document.h"
#include "json/json_parser.h"
#include "json/member_table.h"

namespace yz {

using docdetail::guarded;
using docdetail::resolve_creating;
using docdetail::units_from_gbk;
using docdetail::units_from_wide;

namespace {

bool is_object(const JsonNode* node) { return node != nullptr && node->kind == JsonKind::Object; }

// A target that is not merged member by member: when it is a member of an
// object, `replacement` (a detached tree, handed over) takes its place under
// the same key; otherwise the replacement is dropped.
bool replace_member(JsonNode* target, JsonNode* replacement) {
  JsonNode* parent = target->parent;
  if (replacement != nullptr && is_object(parent) && target->key != nullptr) {
    try {
      // The key's storage belongs to the member being replaced.
      const std::u16string key(key_of(target));
      if (put_member(parent, key, replacement)) return true;
    } catch (...) {
    }
  }
  release(replacement);
  return false;
}

// One object pair being merged; `source` is borrowed from the caller's tree.
struct MergeFrame {
  JsonNode* target;
  const JsonNode* source;
  std::int32_t next = 0;
  bool stepped = false;
  bool result = false;
};

// Merges the members of `source` into `target` (both objects); the source is
// only read.
bool merge_objects(JsonNode* target, const JsonNode* source, bool add_missing) {
  std::vector<MergeFrame> stack;
  stack.push_back(MergeFrame{target, source});
  bool finished = false;
  while (!stack.empty()) {
    MergeFrame& frame = stack.back();
    const JsonNode* member = member_at(frame.source, frame.next);
    if (member == nullptr || (frame.stepped && !frame.result)) {
      finished = frame.stepped && frame.result;
      stack.pop_back();
      if (!stack.empty()) {
        stack.back().stepped = true;
        stack.back().result = finished;
      }
      continue;
    }
    ++frame.next;
    const std::u16string_view key = key_of(member);
    JsonNode* existing = find_member(frame.target, key);
    if (existing != nullptr) {
      if (is_object(existing) && is_object(member)) {
        // Continued when this frame is popped; `frame` is not used after
        // the push, which may move it.
        stack.push_back(MergeFrame{existing, member});
        continue;
      }
      frame.stepped = true;
      frame.result = replace_member(existing, deep_copy(member, existing->heap));
    } else if (add_missing) {
      JsonNode* copy = deep_copy(member, frame.target->heap);
      bool placed = copy != nullptr && put_member(frame.target, key, copy);
      if (copy != nullptr && !placed) release(copy);
      frame.stepped = true;
      frame.result = placed;
    }
  }
  return finished;
}

bool merge_text_units(JsonNode* root, std::u16string_view path, const std::u16string& text, bool decode_escapes,
                      bool add_missing) {
  JsonNode* node = resolve_creating(root, path);
  if (node == nullptr) return false;
  JsonNode* source = create_object(node->heap);
  if (source == nullptr) return false;
  std::int64_t position = 0;
  if (parse_into(source, text.data(), static_cast<std::int64_t>(text.size()), decode_escapes, &position) != kJsonOk) {
    release(source);
    return false;
  }
  return merge_nodes(node, source, add_missing);
}

}  // namespace

bool merge_nodes(JsonNode* target, JsonNode* source, bool add_missing) noexcept {
  if (target == nullptr) {
    release(source);
    return false;
  }
  if (!is_object(target) || !is_object(source)) return replace_member(target, source);
  bool result = false;
  try {
    result = merge_objects(target, source, add_missing);
  } catch (...) {
    // Only the walk's own stack can throw (std::bad_alloc); members placed
    // before that stay, as with any other failed step.
    result = false;
  }
  release(source);
  return result;
}

bool JsonDocument::merge_text_w(std::string_view path_utf16, std::string_view json_utf16, bool decode_escapes,
                                bool add_missing) {
  return guarded(false, [&] {
    return merge_text_units(root_, units_from_wide(path_utf16), units_from_wide(json_utf16), decode_escapes,
                            add_missing);
  });
}

bool JsonDocument::merge_text(std::string_view path, std::string_view json, bool decode_escapes, bool add_missing) {
  return guarded(false, [&] {
    return merge_text_units(root_, units_from_gbk(path), units_from_gbk(json), decode_escapes, add_missing);
  });
}

}  // namespace yz
