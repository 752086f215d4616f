// JsonDocument: a handle on one reference-counted JSON tree, and the
// operations on such a tree: members, elements, paths, sorting, merging.
//
// A document is either empty or holds one counted reference to a root node.
// Copying the handle (copy constructor, copy()) shares the tree: a change made
// through one handle is seen through the other. Destroying a handle gives up
// its reference; the tree dies with its last reference. Sub-documents returned
// by member_document(), child_document() and the like are further handles on
// nodes of the same tree; only copy_document(), the *_copy operations and the
// merges (merge_text, merge_object, append_all) insert copies.
//
// Every operation comes in a text form, which takes and returns GBK texts
// (std::string / std::string_view, cut at the first zero byte), and a wide
// form ending in _w, which takes and returns UTF-16 byte buffers (little-endian
// units; results end in one zero unit, and "nothing" is a buffer holding only
// that zero unit). Paths name a node from the root: "trans_result[0].dst";
// the empty path is the root itself (json_path.h has the syntax).
//
// Failures are values: false, 0, -1, an empty text or an empty document. No
// exception leaves this class. A document and the nodes it reaches are used
// from one thread at a time; only reference counts are atomic.
#ifndef YANZHOU_JSON_JSON_DOCUMENT_H_
#define YANZHOU_JSON_JSON_DOCUMENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_node.h"
#include "json/json_parser.h"
#include "text/code_page.h"

namespace yz {

// A node as an opaque value, as root_handle() gives it: 0 is no node. Holding
// one takes no reference.
using JsonNodeHandle = std::uintptr_t;

// The caller's order for sort_children(): a result above 0 means `a` belongs
// after `b`. `user` is passed through unchanged. To read a node, attach its
// handle to a JsonDocument (attach_root), which shares it.
using JsonChildCompare = int (*)(JsonNodeHandle a, JsonNodeHandle b, void* user);

// parse(), parse_w(), load(), load_w() report the parser's codes (kJsonOk,
// kJsonNoText, kJsonNoMemory, kJsonMisplaced, kJsonUnclosed, kJsonBadToken;
// json/json_parser.h). kind_of() reports the node's JsonKind, or nothing for a
// path that leads nowhere.

// Serializer defaults.
inline constexpr int kJsonDefaultCapacity = 1024;

class JsonDocument {
 public:
  // A new document is empty.
  JsonDocument() noexcept = default;
  // destroy: gives up this handle's reference to the root.
  ~JsonDocument();
  // copy: a second handle on the same root (one more reference).
  JsonDocument(const JsonDocument& other) noexcept;
  JsonDocument& operator=(const JsonDocument& other) noexcept;
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;

  JsonDocument copy() const noexcept { return *this; }

  // Always starts from a fresh empty object root (the old root is released),
  // then parses `text` into it when one is given. Without a text nothing is
  // parsed, *error_code is left alone, and the result is true when
  // error_code is null or holds 0.
  bool load(std::optional<std::string_view> text = std::nullopt, bool decode_escapes = false, int* error_code = nullptr,
            int* error_position = nullptr);
  bool load_w(std::optional<std::string_view> utf16 = std::nullopt, bool decode_escapes = false,
              int* error_code = nullptr, int* error_position = nullptr);

  // Gives up the root; the document becomes empty.
  void release() noexcept;
  // The root as an opaque value (0 when empty); no reference is taken.
  JsonNodeHandle root_handle() const noexcept;
  // Makes the node `handle` the root (taking a reference to it); 0 changes
  // nothing.
  void attach_root(JsonNodeHandle handle) noexcept;

  // Factories: each returns a new, separate document whose root is one new
  // node (with an allocator of its own, so that it shares nothing with this
  // document). This document is not changed. When the node cannot be made
  // the result is empty.
  JsonDocument new_object() const;
  JsonDocument new_array() const;
  JsonDocument new_null() const;
  JsonDocument new_boolean(bool value) const;
  JsonDocument new_string_w(std::string_view utf16) const;
  JsonDocument new_string(std::string_view text) const;
  JsonDocument new_double(double value) const;
  JsonDocument new_integer(std::int64_t value) const;

  // Parses a JSON text into the root (an empty document first gets an empty
  // object root; an existing root keeps its identity). *error_code receives
  // one of the parser's codes and *error_position the code-unit position where
  // the scan stopped. True exactly when the code is kJsonOk.
  bool parse_w(std::string_view utf16, bool decode_escapes = false, int* error_code = nullptr,
               int* error_position = nullptr);
  bool parse(std::string_view text, bool decode_escapes = false, int* error_code = nullptr,
             int* error_position = nullptr);

  // Serializes the node at the path; a missing node gives the empty result.
  // `pretty` breaks objects into lines indented with tabs; `escape` off writes
  // strings exactly as stored; initial_capacity <= 0 means the default.
  ByteBuffer to_utf16(std::string_view path_utf16 = {}, bool pretty = false, bool escape = true,
                      int initial_capacity = kJsonDefaultCapacity) const;
  std::string to_text(std::string_view path = {}, bool pretty = false, bool escape = true,
                      int initial_capacity = kJsonDefaultCapacity) const;

  // The node's kind; nothing when the node is missing.
  std::optional<JsonKind> kind_of(std::string_view path = {}) const;
  std::optional<JsonKind> kind_of_w(std::string_view path_utf16 = {}) const;

  // The container holding the node; empty for the root or a missing node.
  JsonDocument parent_document(std::string_view path = {}) const;
  JsonDocument parent_document_w(std::string_view path_utf16 = {}) const;

  // Elements of an array or members of an object; 0 for anything else.
  int array_size(std::string_view path = {}) const;
  int array_size_w(std::string_view path_utf16 = {}) const;

  // Takes the root out of the container it is a child of (when it belongs to
  // another document's tree); this document keeps it as its root.
  void detach_root() noexcept;

  // Structural edits. These resolve the path with creation: missing steps
  // are made (objects and arrays along the way, Null at the end), and a node
  // of the wrong kind on the way is converted.
  bool remove_member_w(std::string_view path_utf16, std::string_view name_utf16);
  bool remove_member(std::string_view path, std::string_view name);
  bool remove_element(std::string_view path, int index);
  bool remove_element_w(std::string_view path_utf16, int index);
  bool clear_at(std::string_view path = {});
  bool clear_at_w(std::string_view path_utf16 = {});
  // Puts a deep copy of other's root under `name`; false when other is empty.
  bool put_copy(std::string_view path, std::string_view name, const JsonDocument& other);
  bool put_copy_w(std::string_view path_utf16, std::string_view name_utf16, const JsonDocument& other);

  // The member `name` of the object at the path, sharing the node.
  JsonDocument member_document(std::string_view path, std::string_view name) const;
  JsonDocument member_document_w(std::string_view path_utf16, std::string_view name_utf16) const;

  // The name under which the node is stored in its parent object.
  ByteBuffer key_of_w(std::string_view path_utf16 = {}) const;
  std::string key_of(std::string_view path = {}) const;

  bool append_copy(std::string_view path, const JsonDocument& other);
  bool append_copy_w(std::string_view path_utf16, const JsonDocument& other);
  // `position` must lie between 0 and the element count.
  bool insert_copy(std::string_view path, int position, const JsonDocument& other);
  bool insert_copy_w(std::string_view path_utf16, int position, const JsonDocument& other);

  // An array's element or an object's member by position, sharing the node.
  JsonDocument child_document(std::string_view path, int index) const;
  JsonDocument child_document_w(std::string_view path_utf16, int index) const;

  // Replaces (or, past the end, pads with Null and appends) the element at
  // `index` with a deep copy of other's root.
  bool replace_copy(std::string_view path, int index, const JsonDocument& other);
  bool replace_copy_w(std::string_view path_utf16, int index, const JsonDocument& other);

  // True when the path has at least one step and every step resolves.
  bool exists_w(std::string_view path_utf16) const;
  bool exists(std::string_view path) const;

  // The node at the path, created when missing, sharing the node.
  JsonDocument node_document(std::string_view path);
  JsonDocument node_document_w(std::string_view path_utf16);

  // Typed writes: the node at the path (created when missing) takes the
  // value whatever it held before, keeping its place and key. False when the
  // path cannot be resolved, which includes every path on an empty document.
  bool set_text(std::string_view path, std::string_view value);
  bool set_text_w(std::string_view path_utf16, std::string_view value_utf16);
  bool set_null_w(std::string_view path_utf16);
  bool set_null(std::string_view path);
  bool set_boolean_w(std::string_view path_utf16, bool value);
  bool set_boolean(std::string_view path, bool value);
  bool set_double_w(std::string_view path_utf16, double value);
  bool set_double(std::string_view path, double value);
  bool set_integer_w(std::string_view path_utf16, std::int64_t value);
  bool set_integer(std::string_view path, std::int64_t value);

  // Typed reads; a missing node or a node of another kind gives the empty
  // result ("", false, 0). get_text does not turn numbers into text; the
  // literal is the JSON text of a scalar (null, true, 1.50).
  std::string get_literal(std::string_view path = {}) const;
  ByteBuffer get_literal_w(std::string_view path_utf16 = {}) const;
  std::string get_text(std::string_view path = {}) const;
  ByteBuffer get_text_w(std::string_view path_utf16 = {}) const;
  bool get_boolean_w(std::string_view path_utf16 = {}) const;
  bool get_boolean(std::string_view path = {}) const;
  double get_double_w(std::string_view path_utf16 = {}) const;
  double get_double(std::string_view path = {}) const;
  std::int64_t get_integer_w(std::string_view path_utf16 = {}) const;
  std::int64_t get_integer(std::string_view path = {}) const;

  // For an object: replaces `names` with its member names in member order
  // and returns their count. For anything else returns 0 and leaves `names`
  // as it was.
  int member_names_w(std::string_view path_utf16, std::vector<ByteBuffer>& names) const;
  int member_names(std::string_view path, std::vector<std::string>& names) const;

  // One sub-document per element or member, in order, replacing `children`;
  // for other kinds 0 and `children` is left as it was.
  int children_w(std::string_view path_utf16, std::vector<JsonDocument>& children) const;
  int children(std::string_view path, std::vector<JsonDocument>& children) const;

  // A new, independent document holding a deep copy of the node at the path
  // (created when missing).
  JsonDocument copy_document_w(std::string_view path_utf16);
  JsonDocument copy_document(std::string_view path);

  // Reorders an object's members by name (locale-aware collation); the
  // member look-up table is untouched. False when the node is no object.
  bool sort_members_w(std::string_view path_utf16, bool descending = false);
  bool sort_members(std::string_view path, bool descending = false);
  // Reorders an array's elements or an object's members with `compare`.
  void sort_children_w(std::string_view path_utf16, JsonChildCompare compare, void* user);
  void sort_children(std::string_view path, JsonChildCompare compare, void* user);

  // Parses `json` and merges it into the node at the path: objects merge
  // member by member (members the node lacks are added only with
  // add_missing), anything else replaces a member in place.
  bool merge_text_w(std::string_view path_utf16, std::string_view json_utf16, bool decode_escapes = false,
                    bool add_missing = false);
  bool merge_text(std::string_view path, std::string_view json, bool decode_escapes = false, bool add_missing = false);
  // Puts a deep copy of every member of other's (object) root into the node.
  bool merge_object(std::string_view path, const JsonDocument& other);
  // Appends a deep copy of every element of other's (array) root.
  bool append_all(std::string_view path, const JsonDocument& other);

  // insert_member_at with a deep copy of other's root; an existing name is
  // replaced in place and the position ignored.
  bool insert_member_copy_w(std::string_view path_utf16, int position, std::string_view name_utf16,
                            const JsonDocument& other);
  bool insert_member_copy(std::string_view path, int position, std::string_view name, const JsonDocument& other);

 private:
  // Takes over the caller's reference to `adopted_root` (may be null).
  explicit JsonDocument(JsonNode* adopted_root) noexcept : root_(adopted_root) {}
  // A new handle with one more reference to `node`; empty for null.
  static JsonDocument sharing(JsonNode* node) noexcept;
  // The shared tails of the text and wide forms; a text that could not be
  // converted arrives as nullopt (parse) and reports kJsonNoMemory.
  bool load_units(const std::optional<std::u16string>& units, bool decode_escapes, int* error_code,
                  int* error_position);
  bool parse_units(const std::optional<std::u16string>& units, bool decode_escapes, int* error_code,
                   int* error_position);
  JsonDocument copy_document_units(std::u16string_view path);

  JsonNode* root_ = nullptr;
};

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_DOCUMENT_H_
