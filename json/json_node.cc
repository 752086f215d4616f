/*
 * Creates JSON nodes on a heap, resets their kind and payload, counts references, and makes deep
 * copies. A node, its literal, its string text and its container storage are all blocks of the
 * node's heap. Teardown never recurses: drop_children pushes each child whose count reaches zero
 * onto a chain linked through next_in_bucket, and destroy_chain keeps pulling from that chain
 * until it is empty. When release drops the last reference, it frees the whole heap at once if
 * holds_whole_heap proves that the tree owns every live block; otherwise it unlinks the node and
 * destroys it block by block. Setters go through reset_to, which leaves the node Null when new
 * container storage cannot be had.
 */
#include "json/json_node.h"

#include <charconv>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "json/member_table.h"
#include "json/node_internal.h"
#include "json/node_list.h"
#include "text/code_page.h"

namespace yz {

using detail::free_text;
using detail::store_text;

// The length is read from the 4 bytes just before the first unit; a null pointer gives an empty
// view.
std::u16string_view stored_text(const char16_t* stored) {
  if (!stored) return {};
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<const char*>(stored) - sizeof n, sizeof n);
  return {stored, n};
}

namespace detail {

JsonNode* new_node(JsonHeap* heap, JsonKind kind) {
  void* p = heap->allocate(sizeof(JsonNode));
  if (!p) return nullptr;
  auto* node = new (p) JsonNode();
  node->heap = heap;
  node->kind = kind;
  return node;
}

// Any kind other than Object gets a NodeList. The table's order list shares the node's heap.
bool attach_container(JsonNode* node) {
  if (node->kind == JsonKind::Object) {
    void* p = node->heap->allocate(sizeof(MemberTable));
    if (!p) return false;
    auto* table = new (p) MemberTable();
    table->heap = node->heap;
    table->order.heap = node->heap;
    node->payload.table = table;
  } else {
    void* p = node->heap->allocate(sizeof(NodeList));
    if (!p) return false;
    auto* list = new (p) NodeList();
    list->heap = node->heap;
    node->payload.list = list;
  }
  return true;
}

}  // namespace detail

namespace {

// Frees a node's literal and its string or container storage (children must
// already be gone) and leaves a zero payload.
void free_payload(JsonNode* node) {
  JsonHeap* heap = node->heap;
  free_text(heap, node->literal);
  node->literal = nullptr;
  switch (node->kind) {
    case JsonKind::String:
      free_text(heap, node->payload.string);
      break;
    case JsonKind::Array:
      if (NodeList* list = node->payload.list) {
        // Each free passes the size used to allocate: capacity times the pointer size.
        if (list->items) list->heap->free(list->items, sizeof(JsonNode*) * list->capacity);
        heap->free(list, sizeof(NodeList));
      }
      break;
    case JsonKind::Object:
      if (MemberTable* table = node->payload.table) {
        if (table->buckets) table->heap->free(table->buckets, sizeof(JsonNode*) * table->capacity);
        if (table->order.items) table->heap->free(table->order.items, sizeof(JsonNode*) * table->order.capacity);
        heap->free(table, sizeof(MemberTable));
      }
      break;
    default:
      break;
  }
  // A zero payload lets a later free_payload, clear or reset find no storage to free.
  node->payload = {};
}

// Lets go of every child of a container, leaving it empty (storage kept).
// Children that die are chained onto `dying` through next_in_bucket; the
// survivors lose their parent and key.
void drop_children(JsonNode* node, JsonNode*& dying) {
  NodeList* list = nullptr;
  MemberTable* table = nullptr;
  if (node->kind == JsonKind::Array) {
    list = node->payload.list;
  } else if (node->kind == JsonKind::Object) {
    table = node->payload.table;
    if (table) list = &table->order;
  }
  if (!list) return;
  for (std::int32_t i = 0; i < list->count; ++i) {
    JsonNode* child = list->items[i];
    if (table) {
      detail::release_key(table->heap, child->key);
      child->key = nullptr;
      child->key_hash = 0;
    }
    child->parent = nullptr;
    child->next_in_bucket = nullptr;
    // A count of 1 is ours alone: nobody else can raise it, so the common
    // case needs no atomic read-modify-write.
    if (child->ref_count.load(std::memory_order_acquire) == 1 ||
        child->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Pushing onto the chain defers this child's own children to destroy_chain, so depth never
      // uses the call stack.
      child->next_in_bucket = dying;
      dying = child;
    }
  }
  // The capacities stay as they were, so the storage can be refilled without allocating.
  list->count = 0;
  if (table) {
    table->count = 0;
    // The buckets are zeroed so that lookups find none of the dropped children.
    if (table->buckets) std::memset(table->buckets, 0, sizeof(JsonNode*) * table->capacity);
  }
}

// Frees every node on the chain and everything only they held. Iterative,
// so depth costs nothing; allocates nothing, so it cannot fail.
void destroy_chain(JsonNode* dying) {
  // The chain is last-in, first-out: processing a node pushes its dying children on the front.
  while (dying) {
    JsonNode* node = dying;
    dying = node->next_in_bucket;
    // Children are dropped before free_payload, which needs them gone.
    drop_children(node, dying);
    free_payload(node);
    JsonHeap* heap = node->heap;
    node->~JsonNode();
    heap->free(node, sizeof(JsonNode));
  }
}

// Empties the node and gives it a payload of `kind` (containers get fresh
// storage when they had none of that kind). On failure the node is Null.
bool reset_to(JsonNode* node, JsonKind kind) {
  JsonNode* dying = nullptr;
  drop_children(node, dying);
  destroy_chain(dying);
  free_payload(node);
  node->kind = kind;
  if (kind == JsonKind::Object || kind == JsonKind::Array) {
    if (!detail::attach_container(node)) {
      // free_payload has already zeroed the payload, so the node is a valid Null.
      node->kind = JsonKind::Null;
      return false;
    }
  }
  return true;
}

// True when `root` (no longer referenced, no parent) and the nodes below it
// are all that lives on their heap and nobody else holds any of them: then
// the heap can go at once instead of block by block. Only reads the tree;
// a tree deeper than the fixed stack just takes the slow way.
bool holds_whole_heap(const JsonNode* root) {
  JsonHeap* heap = root->heap;
  const std::size_t live = heap->live_blocks();
  // Member names are shared by the whole heap; they belong to this tree only
  // if everything else on the heap does.
  std::size_t blocks = heap->shared_keys.count + (heap->shared_keys.buckets ? 1 : 0);
  // Each frame holds a cursor into a children array and the count still to visit.
  struct Frame {
    JsonNode* const* next;
    std::int32_t left;
  };
  // Nesting deeper than 64 non-empty containers returns false, so release takes the block-by-block
  // path.
  constexpr int kMaxDepth = 64;
  Frame stack[kMaxDepth];
  int depth = 0;
  const JsonNode* node = root;
  for (;;) {
    if (node->heap != heap) return false;
    // This counts the node's own block, plus its literal unless that literal is shared text.
    ++blocks;
    if (node->literal && !detail::is_shared_literal(node->literal)) ++blocks;
    const NodeList* children = nullptr;
    switch (node->kind) {
      case JsonKind::String:
        if (node->payload.string) ++blocks;
        break;
      case JsonKind::Array:
        if (const NodeList* list = node->payload.list) {
          blocks += 1 + (list->items ? 1 : 0);
          children = list;
        }
        break;
      case JsonKind::Object:
        if (const MemberTable* table = node->payload.table) {
          blocks += 1 + (table->buckets ? 1 : 0) + (table->order.items ? 1 : 0);
          children = &table->order;
        }
        break;
      default:
        break;
    }
    // The walk stops as soon as the count passes the heap's total.
    if (blocks > live) return false;
    if (children && children->count > 0) {
      if (depth == kMaxDepth) return false;
      stack[depth++] = {children->items, children->count};
    }
    for (;;) {
      // The counts must match exactly. For example, an object with one string member and no
      // literals counts root, table, buckets, order items, member node and text, which is 6; one
      // shared key plus its bucket array makes 8, so the walk succeeds only if live_blocks() is 8.
      if (depth == 0) return blocks == live;
      Frame& f = stack[depth - 1];
      if (f.left == 0) {
        --depth;
        continue;
      }
      node = *f.next++;
      --f.left;
      break;
    }
    // Each descendant must hold only its parent's reference; the root's count was already checked
    // by release.
    if (node->ref_count.load(std::memory_order_acquire) != 1) return false;
  }
}

// fresh is set when the heap was created here, so the caller knows to discard it if nothing gets
// allocated.
JsonHeap* heap_or_fresh(JsonHeap* heap, bool& fresh) {
  fresh = heap == nullptr;
  return heap ? heap : JsonHeap::create();
}

// Makes a node on `heap` (or a fresh heap) and runs `fill` on it; a failed
// fill gives the node back.
template <typename Fill>
JsonNode* make_node(JsonHeap* heap, JsonKind kind, Fill fill) {
  bool fresh;
  JsonHeap* h = heap_or_fresh(heap, fresh);
  if (!h) return nullptr;
  JsonNode* node = detail::new_node(h, kind);
  if (!node) {
    // Only a heap made here is discarded; a caller's heap stays.
    if (fresh) h->discard_if_unused();
    return nullptr;
  }
  if (!fill(node)) {
    release(node);
    return nullptr;
  }
  return node;
}

// The literal is either the given text or text made from the value. make may throw bad_alloc,
// which the setters catch.
bool set_number_literal(JsonNode* node, std::optional<std::u16string_view> literal, std::u16string (*make)(JsonNode*)) {
  if (literal) {
    node->literal = store_text(node->heap, *literal);
  } else {
    std::u16string text = make(node);
    node->literal = store_text(node->heap, text);
  }
  return node->literal != nullptr;
}

std::u16string double_text_of(JsonNode* n) { return number_text(n->payload.number); }
std::u16string integer_text_of(JsonNode* n) { return number_text(n->payload.integer); }

}  // namespace

// to_chars writes the shortest text that round-trips: 0.1 gives "0.1", and 1e300 gives "1e+300".
std::u16string number_text(double value) {
  // NaN and the infinities have no JSON form; "null" keeps written text valid.
  if (!std::isfinite(value)) return u"null";
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::u16string(buf, result.ptr);
}

// The longest value, INT64_MIN, needs 20 characters, which fits the 32-byte buffer.
std::u16string number_text(std::int64_t value) {
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::u16string(buf, result.ptr);
}

JsonNode* create_object(JsonHeap* heap) {
  return make_node(heap, JsonKind::Object, [](JsonNode* n) { return detail::attach_container(n); });
}

JsonNode* create_array(JsonHeap* heap) {
  return make_node(heap, JsonKind::Array, [](JsonNode* n) { return detail::attach_container(n); });
}

JsonNode* create_null(JsonHeap* heap) {
  return make_node(heap, JsonKind::Null, [](JsonNode* n) { return set_null(n); });
}

JsonNode* create_boolean(bool value, JsonHeap* heap) {
  // The node starts as Null; the setter gives it its real kind.
  return make_node(heap, JsonKind::Null, [value](JsonNode* n) { return set_boolean(n, value); });
}

JsonNode* create_double(double value, std::optional<std::u16string_view> literal, JsonHeap* heap) {
  return make_node(heap, JsonKind::Null, [&](JsonNode* n) { return set_double(n, value, literal); });
}

JsonNode* create_integer(std::int64_t value, std::optional<std::u16string_view> literal, JsonHeap* heap) {
  return make_node(heap, JsonKind::Null, [&](JsonNode* n) { return set_integer(n, value, literal); });
}

JsonNode* create_string(std::u16string_view text, JsonHeap* heap) {
  return make_node(heap, JsonKind::Null, [text](JsonNode* n) { return set_string(n, text); });
}

// Pairs of bytes are read little-endian, up to the first zero unit, and an odd last byte is
// ignored: 'A',0,'B',0 gives "AB".
JsonNode* create_string_utf16_bytes(std::string_view bytes, JsonHeap* heap) {
  std::u16string units;
  try {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char16_t u =
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
      if (u == 0) break;
      units.push_back(u);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return create_string(units, heap);
}

JsonNode* create_string_gbk(std::string_view gbk, JsonHeap* heap) {
  // The text is cut at its first NUL before it is converted.
  std::size_t zero = gbk.find('\0');
  if (zero != std::string_view::npos) gbk = gbk.substr(0, zero);
  std::u16string units;
  try {
    units = to_utf16_units(gbk, kCodePageGbk);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return create_string(units, heap);
}

bool set_null(JsonNode* node) {
  if (!node || !reset_to(node, JsonKind::Null)) return false;
  node->literal = detail::shared_null.text;
  return true;
}

bool set_boolean(JsonNode* node, bool value) {
  if (!node || !reset_to(node, JsonKind::Boolean)) return false;
  node->payload.boolean = value ? 1 : 0;
  node->literal = value ? detail::shared_true.text : detail::shared_false.text;
  return true;
}

bool set_double(JsonNode* node, double value, std::optional<std::u16string_view> literal) {
  if (!node || !reset_to(node, JsonKind::Double)) return false;
  node->payload.number = value;
  try {
    if (set_number_literal(node, literal, double_text_of)) return true;
  } catch (const std::bad_alloc&) {
  }
  // If the literal cannot be stored, the node ends up Null with no payload and no literal.
  node->kind = JsonKind::Null;
  node->payload = {};
  return false;
}

bool set_integer(JsonNode* node, std::int64_t value, std::optional<std::u16string_view> literal) {
  if (!node || !reset_to(node, JsonKind::Integer)) return false;
  node->payload.integer = value;
  try {
    if (set_number_literal(node, literal, integer_text_of)) return true;
  } catch (const std::bad_alloc&) {
  }
  node->kind = JsonKind::Null;
  node->payload = {};
  return false;
}

bool set_string(JsonNode* node, std::u16string_view text) {
  if (!node) return false;
  // The text may live in this very node (a string set to part of itself).
  char16_t* stored = store_text(node->heap, text);
  // The new text is copied before reset_to frees the old payload, so text taken from this node
  // survives.
  if (!stored || !reset_to(node, JsonKind::String)) {
    free_text(node->heap, stored);
    if (!stored) reset_to(node, JsonKind::Null);
    return false;
  }
  node->payload.string = stored;
  return true;
}

bool make_object(JsonNode* node) {
  if (!node) return false;
  // An existing object keeps its members; reset_to would drop them.
  if (node->kind == JsonKind::Object) return true;
  return reset_to(node, JsonKind::Object);
}

bool make_array(JsonNode* node) {
  if (!node) return false;
  if (node->kind == JsonKind::Array) return true;
  return reset_to(node, JsonKind::Array);
}

// The kind does not change. A container keeps its storage, now empty; a string loses its text;
// other kinds get a zero payload.
void clear(JsonNode* node) {
  if (!node) return;
  JsonNode* dying = nullptr;
  drop_children(node, dying);
  destroy_chain(dying);
  free_text(node->heap, node->literal);
  node->literal = nullptr;
  if (node->kind == JsonKind::String) {
    free_text(node->heap, node->payload.string);
    node->payload = {};
  } else if (node->kind != JsonKind::Array && node->kind != JsonKind::Object) {
    node->payload = {};
  }
}

void add_ref(JsonNode* node) {
  if (node) node->ref_count.fetch_add(1, std::memory_order_relaxed);
}

std::int32_t release(JsonNode* node) {
  if (!node) return 0;
  // acq_rel makes other holders' writes visible to the thread that tears the tree down.
  std::int32_t left = node->ref_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return left;
  // Only a node with no parent can free its whole heap.
  if (!node->parent && holds_whole_heap(node)) {
    node->heap->release_everything();
    return 0;
  }
  detail::detach_from_parent(node);
  // The node starts as a chain of one, and destroy_chain pulls in its dying descendants.
  node->next_in_bucket = nullptr;
  destroy_chain(node);
  return 0;
}

std::int32_t child_count(const JsonNode* node) {
  if (!node) return 0;
  if (node->kind == JsonKind::Array) return node->payload.list ? node->payload.list->count : 0;
  if (node->kind == JsonKind::Object) return node->payload.table ? node->payload.table->count : 0;
  return 0;
}

JsonNode* child_at(const JsonNode* node, std::int32_t index) {
  if (!node) return nullptr;
  if (node->kind == JsonKind::Array) return element_at(node, index);
  if (node->kind == JsonKind::Object) return member_at(node, index);
  return nullptr;
}

namespace {

// A copy of one node without its children.
JsonNode* copy_shallow(const JsonNode* src, JsonHeap* heap) {
  // Numbers get their text regenerated from the value, so a source literal is not copied.
  switch (src->kind) {
    case JsonKind::Null:
      return create_null(heap);
    case JsonKind::Boolean:
      return create_boolean(src->payload.boolean != 0, heap);
    case JsonKind::Double:
      return create_double(src->payload.number, std::nullopt, heap);
    case JsonKind::Integer:
      return create_integer(src->payload.integer, std::nullopt, heap);
    case JsonKind::String:
      return create_string(stored_text(src->payload.string), heap);
    case JsonKind::Array:
      return create_array(heap);
    case JsonKind::Object:
      return create_object(heap);
  }
  return nullptr;
}

}  // namespace

JsonNode* deep_copy(const JsonNode* node, JsonHeap* heap) {
  if (!node) return nullptr;
  // With no heap given, the copy goes on the source's heap.
  JsonNode* root = copy_shallow(node, heap ? heap : node->heap);
  if (!root) return nullptr;
  // Containers still to fill: (source, copy). Explicit, so depth is free.
  std::vector<std::pair<const JsonNode*, JsonNode*>> pending;
  try {
    if (child_count(node) > 0) pending.emplace_back(node, root);
    while (!pending.empty()) {
      auto [src, dst] = pending.back();
      pending.pop_back();
      std::int32_t n = child_count(src);
      bool is_object = src->kind == JsonKind::Object;
      for (std::int32_t i = 0; i < n; ++i) {
        const JsonNode* child = child_at(src, i);
        JsonNode* copy = copy_shallow(child, root->heap);
        if (!copy) throw std::bad_alloc();
        // Members are appended with the source's key and hash. For array elements, the parent link
        // is set just below.
        bool placed = is_object ? detail::table_put(dst, key_of(child), child->key_hash, copy, -1)
                                : detail::list_push(dst->payload.list, copy);
        if (!placed) {
          release(copy);
          // Every failure throws, so one release of root frees all copies placed so far.
          throw std::bad_alloc();
        }
        if (!is_object) copy->parent = dst;
        if (child_count(child) > 0) pending.emplace_back(child, copy);
      }
    }
  } catch (const std::bad_alloc&) {
    release(root);
    return nullptr;
  }
  return root;
}

}  // namespace yz
