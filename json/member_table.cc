/*
 * Keeps each object's members in two structures at once: hash buckets chained through
 * next_in_bucket for look-up by name, and the order list that gives member positions. Every put,
 * replace and unlink updates both, plus the count. Member names are interned per heap in a
 * separate power-of-two set of counted blocks, so members with equal names share one stored text,
 * and acquire_key and release_key keep its use counts. Bucket arrays are made on the first put and
 * regrown by relinking members on their cached hashes, so a grow never rehashes a name.
 */
#include "json/member_table.h"

#include <cstddef>

#include "json/node_internal.h"

namespace yz {

namespace {
// One unit's share of the hash is its high byte times 31 plus its low byte; for example, u'A'
// (0x0041) gives 0 * 31 + 65 = 65.
inline std::uint32_t unit_term(char16_t u) {
  return static_cast<std::uint32_t>(u >> 8) * 31u + static_cast<std::uint32_t>(u & 0xFF);
}
}  // namespace

std::uint32_t key_hash(std::u16string_view key) {
  // Four units per step with the powers of 961 folded in: the same wrapping
  // result as one unit at a time, with a quarter of the dependent multiplies.
  constexpr std::uint32_t p1 = 961u, p2 = p1 * p1, p3 = p2 * p1, p4 = p3 * p1;
  // Units are taken from the last to the first, so for "AB" h becomes 66 for 'B', then 66 * 961 +
  // 65 = 63491 for 'A'.
  std::uint32_t h = 0;
  std::size_t i = key.size();
  for (; i >= 4; i -= 4) {
    h = h * p4 + unit_term(key[i - 1]) * p3 + unit_term(key[i - 2]) * p2 + unit_term(key[i - 3]) * p1 +
        unit_term(key[i - 4]);
  }
  // The 0 to 3 units left over are the first ones of the key, so they are taken last.
  while (i-- > 0) {
    // The high byte, then the low byte: h * 31 * 31 + high * 31 + low.
    h = h * 961u + static_cast<std::uint32_t>(key[i] >> 8) * 31u + static_cast<std::uint32_t>(key[i] & 0xFF);
  }
  return h;
}

namespace {

inline std::uint32_t bucket_of(std::uint32_t hash, std::int32_t capacity) {
  // The top bit is masked off before the remainder: hash 63491 with 11 buckets goes to 63491 % 11
  // = 10.
  return (hash & 0x7FFFFFFFu) % static_cast<std::uint32_t>(capacity);
}

inline bool same_key(const JsonNode* member, std::uint32_t hash, std::u16string_view key) {
  // The cached hash rejects most other names before their texts are compared.
  return member->key_hash == hash && stored_text(member->key) == key;
}

JsonNode* find_hashed(const MemberTable* table, std::u16string_view key, std::uint32_t hash) {
  // A table without a bucket array has had no member put yet.
  if (!table->buckets) return nullptr;
  for (JsonNode* m = table->buckets[bucket_of(hash, table->capacity)]; m; m = m->next_in_bucket) {
    if (same_key(m, hash, key)) return m;
  }
  return nullptr;
}

// Moves every member into a bucket array of 2 * capacity + 1 heads.
bool grow(MemberTable* table) {
  // Refuses a capacity whose 2 * capacity + 1 would pass the int32 maximum; on any failure the
  // table keeps its old buckets.
  if (table->capacity > (0x7FFFFFFF - 1) / 2) return false;
  std::int32_t capacity = table->capacity * 2 + 1;
  auto* buckets = static_cast<JsonNode**>(table->heap->allocate(sizeof(JsonNode*) * capacity));
  if (!buckets) return false;
  std::memset(buckets, 0, sizeof(JsonNode*) * capacity);
  // Members are relinked on their cached key_hash, so no text is rehashed; chain order may change,
  // while the member order list is untouched.
  for (std::int32_t b = 0; b < table->capacity; ++b) {
    JsonNode* m = table->buckets[b];
    while (m) {
      JsonNode* next = m->next_in_bucket;
      std::uint32_t to = bucket_of(m->key_hash, capacity);
      m->next_in_bucket = buckets[to];
      buckets[to] = m;
      m = next;
    }
  }
  table->heap->free(table->buckets, sizeof(JsonNode*) * table->capacity);
  table->buckets = buckets;
  table->capacity = capacity;
  // The threshold follows the new capacity: with a load factor of 0.75, 23 buckets give 23 * 0.75
  // = 17.25, truncated to 17.
  table->threshold = static_cast<std::int32_t>(static_cast<double>(capacity) * table->load_factor);
  return true;
}

bool ensure_buckets(MemberTable* table) {
  // The bucket array is allocated at the table's current capacity on the first put, so empty
  // objects carry none.
  if (table->buckets) return true;
  table->buckets = static_cast<JsonNode**>(table->heap->allocate(sizeof(JsonNode*) * table->capacity));
  if (!table->buckets) return false;
  std::memset(table->buckets, 0, sizeof(JsonNode*) * table->capacity);
  return true;
}

bool acceptable_child(const JsonNode* container, const JsonNode* node) {
  return node && node != container && !node->parent;
}

}  // namespace

namespace detail {

namespace {

// A shared name: chain link, use count, hash and length, then the units
// (the length right before them, as for every stored text).
struct KeyBlock {
  KeyBlock* next;
  std::uint32_t uses;
  std::uint32_t hash;
  std::uint32_t length;
};
// The units start at this offset, not at sizeof(KeyBlock), so padding the compiler adds at the end
// of the struct never sits between the length and the units; the assert checks that no padding
// comes before the length's end either.
constexpr std::size_t kKeyHeader = sizeof(void*) + 3 * sizeof(std::uint32_t);
static_assert(offsetof(KeyBlock, length) + sizeof(std::uint32_t) == kKeyHeader);

// The block holds the header, the units and their zero unit, so a three-unit name takes kKeyHeader
// + 8 bytes.
inline std::size_t key_block_bytes(std::size_t units) { return kKeyHeader + 2 * (units + 1); }
inline KeyBlock* block_of(char16_t* key) {
  // Inverse of units_of: a name pointer handed out by acquire_key leads back to its block.
  return reinterpret_cast<KeyBlock*>(reinterpret_cast<char*>(key) - kKeyHeader);
}
inline char16_t* units_of(KeyBlock* block) {
  return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(block) + kKeyHeader);
}

bool grow_shared_keys(JsonHeap* heap) {
  JsonHeap::SharedKeys& set = heap->shared_keys;
  // The set's capacity stays a power of two (64, then doubled) so that a hash masked with capacity
  // - 1 picks the bucket; a doubling that wraps is refused.
  std::uint32_t capacity = set.capacity ? set.capacity * 2 : 64;
  if (capacity < set.capacity) return false;
  auto** buckets = static_cast<void**>(heap->allocate(sizeof(void*) * capacity));
  if (!buckets) return false;
  std::memset(buckets, 0, sizeof(void*) * capacity);
  // Blocks are relinked on their stored hash; on failure the old array stays in use.
  for (std::uint32_t b = 0; b < set.capacity; ++b) {
    auto* block = static_cast<KeyBlock*>(set.buckets[b]);
    while (block) {
      KeyBlock* next = block->next;
      std::uint32_t to = block->hash & (capacity - 1);
      block->next = static_cast<KeyBlock*>(buckets[to]);
      buckets[to] = block;
      block = next;
    }
  }
  if (set.buckets) heap->free(set.buckets, sizeof(void*) * set.capacity);
  set.buckets = buckets;
  set.capacity = capacity;
  return true;
}

}  // namespace

char16_t* acquire_key(JsonHeap* heap, std::u16string_view key, std::uint32_t hash) {
  JsonHeap::SharedKeys& set = heap->shared_keys;
  if (set.buckets) {
    // Equal names are matched by hash, length and units, and share one block whose use count goes
    // up.
    for (auto* block = static_cast<KeyBlock*>(set.buckets[hash & (set.capacity - 1)]); block; block = block->next) {
      if (block->hash == hash && block->length == key.size() &&
          std::memcmp(units_of(block), key.data(), key.size() * 2) == 0) {
        if (block->uses == UINT32_MAX) break;  // so many uses: store another copy
        ++block->uses;
        return units_of(block);
      }
    }
  }
  // This is the same length limit as for any stored text, which keeps the length within its uint32
  // field.
  if (key.size() > 0x7FFFFFF0u) return nullptr;
  // The set grows once it holds as many names as buckets, before the new block is allocated.
  if (set.count >= set.capacity && !grow_shared_keys(heap)) return nullptr;
  auto* block = static_cast<KeyBlock*>(heap->allocate(key_block_bytes(key.size())));
  if (!block) {
    if (set.count == 0) {
      // A bucket array made for this name alone must not outlive it.
      heap->free(set.buckets, sizeof(void*) * set.capacity);
      set.buckets = nullptr;
      set.capacity = 0;
    }
    return nullptr;
  }
  block->uses = 1;
  block->hash = hash;
  block->length = static_cast<std::uint32_t>(key.size());
  char16_t* units = units_of(block);
  // An empty name copies nothing, so an empty view's data pointer never reaches memcpy.
  if (!key.empty()) std::memcpy(units, key.data(), key.size() * 2);
  units[key.size()] = 0;
  // New blocks go to the head of their chain, so after a saturated block the second copy is the
  // one later look-ups find first.
  void*& head = set.buckets[hash & (set.capacity - 1)];
  block->next = static_cast<KeyBlock*>(head);
  head = block;
  ++set.count;
  return units;
}

void release_key(JsonHeap* heap, char16_t* key) {
  if (!key) return;
  KeyBlock* block = block_of(key);
  // Only the last use unlinks and frees the block, and the chain walk assumes the block is in its
  // chain.
  if (--block->uses > 0) return;
  JsonHeap::SharedKeys& set = heap->shared_keys;
  auto** link = reinterpret_cast<KeyBlock**>(&set.buckets[block->hash & (set.capacity - 1)]);
  while (*link != block) link = &(*link)->next;
  *link = block->next;
  // The size is read before the block is freed.
  std::size_t bytes = key_block_bytes(block->length);
  --set.count;
  heap->free(block, bytes);
  if (set.count == 0) {
    // The bucket array may be the heap's last block: nothing may touch the
    // heap after it is freed.
    void** buckets = set.buckets;
    std::size_t bucket_bytes = sizeof(void*) * set.capacity;
    set.buckets = nullptr;
    set.capacity = 0;
    heap->free(buckets, bucket_bytes);
  }
}

bool table_put(JsonNode* object, std::u16string_view key, std::uint32_t hash, JsonNode* node, std::int32_t position) {
  MemberTable* table = object->payload.table;
  if (!table) return false;
  // Replacing needs no allocation, so this path cannot fail; it ignores position and leaves the
  // count unchanged.
  if (JsonNode* old = find_hashed(table, key, hash)) {
    // The new node takes the old member's place in its chain and order.
    JsonNode** link = &table->buckets[bucket_of(hash, table->capacity)];
    while (*link != old) link = &(*link)->next_in_bucket;
    std::int32_t at = list_index_of(&table->order, old);
    *link = node;
    node->next_in_bucket = old->next_in_bucket;
    table->order.items[at] = node;
    // The stored name moves from old to node without a new acquire, so its use count stays the
    // same; old is stripped of key, chain link and parent before it is released.
    node->key = old->key;
    node->key_hash = old->key_hash;
    node->parent = object;
    old->key = nullptr;
    old->key_hash = 0;
    old->next_in_bucket = nullptr;
    old->parent = nullptr;
    release(old);
    return true;
  }
  // Everything that can fail comes before the first change to order or buckets, so a false leaves
  // the members as they were, apart from a possibly grown bucket array. Once list_reserve_one
  // succeeds the push or insert cannot fail, and the key is acquired last, so no name is left to
  // give back.
  if (position < -1 || position > table->count) return false;
  if (!ensure_buckets(table)) return false;
  // With 11 buckets and a 0.75 load factor the threshold is 8, so the put that finds 8 members
  // first grows the table to 23 buckets.
  if (table->count >= table->threshold && !grow(table)) return false;
  if (!list_reserve_one(&table->order)) return false;
  char16_t* stored = acquire_key(table->heap, key, hash);
  if (!stored) return false;
  if (position == -1) {
    list_push(&table->order, node);
  } else {
    list_insert(&table->order, position, node);
  }
  // The bucket is taken after any grow, since the capacity may have changed.
  std::uint32_t b = bucket_of(hash, table->capacity);
  node->key = stored;
  node->key_hash = hash;
  node->next_in_bucket = table->buckets[b];
  node->parent = object;
  table->buckets[b] = node;
  ++table->count;
  return true;
}

void table_unlink(JsonNode* object, JsonNode* member) {
  MemberTable* table = object->payload.table;
  // Tolerates a member missing from its chain or order; the count drops and the name is released
  // either way, but the member itself is not released.
  JsonNode** link = &table->buckets[bucket_of(member->key_hash, table->capacity)];
  while (*link && *link != member) link = &(*link)->next_in_bucket;
  if (*link) *link = member->next_in_bucket;
  std::int32_t at = list_index_of(&table->order, member);
  if (at >= 0) list_remove_index(&table->order, at);
  --table->count;
  release_key(table->heap, member->key);
  member->key = nullptr;
  member->key_hash = 0;
  member->next_in_bucket = nullptr;
  member->parent = nullptr;
}

}  // namespace detail

JsonNode* find_member(const JsonNode* object, std::u16string_view key) {
  // Null for a null or non-object node, or an object whose table is not made yet.
  if (!object || object->kind != JsonKind::Object || !object->payload.table) return nullptr;
  return find_hashed(object->payload.table, key, key_hash(key));
}

bool put_member(JsonNode* object, std::u16string_view key, JsonNode* node) {
  // The node must be non-null, not the object itself and detached, and make_object must succeed,
  // before the put.
  if (!object || !acceptable_child(object, node) || !make_object(object)) return false;
  return detail::table_put(object, key, key_hash(key), node, -1);
}

bool insert_member_at(JsonNode* object, std::int32_t position, std::u16string_view key, JsonNode* node) {
  if (!object || !acceptable_child(object, node) || !make_object(object)) return false;
  if (position < 0) {
    // A negative position is out of range, unless the key exists (then the
    // position is ignored).
    if (!find_member(object, key)) return false;
    // Since the key exists, table_put replaces before it reads position, so the 0 only keeps -1
    // from meaning the end.
    position = 0;
  }
  return detail::table_put(object, key, key_hash(key), node, position);
}

bool remove_member(JsonNode* object, std::u16string_view key) {
  JsonNode* member = find_member(object, key);
  if (!member) return false;
  // table_unlink hands the object's reference to this function, and release then gives it back.
  detail::table_unlink(object, member);
  release(member);
  return true;
}

JsonNode* member_at(const JsonNode* object, std::int32_t position) {
  if (!object || object->kind != JsonKind::Object || !object->payload.table) return nullptr;
  const NodeList& order = object->payload.table->order;
  if (position < 0 || position >= order.count) return nullptr;
  return order.items[position];
}

}  // namespace yz
