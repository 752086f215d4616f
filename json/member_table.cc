#include "json/member_table.h"

#include "json/node_internal.h"

namespace yz {

std::uint32_t key_hash(std::u16string_view key) {
  std::uint32_t h = 0;
  for (std::size_t i = key.size(); i-- > 0;) {
    // The high byte, then the low byte: h * 31 * 31 + high * 31 + low.
    h = h * 961u + static_cast<std::uint32_t>(key[i] >> 8) * 31u + static_cast<std::uint32_t>(key[i] & 0xFF);
  }
  return h;
}

namespace {

inline std::uint32_t bucket_of(std::uint32_t hash, std::int32_t capacity) {
  return (hash & 0x7FFFFFFFu) % static_cast<std::uint32_t>(capacity);
}

inline bool same_key(const JsonNode* member, std::uint32_t hash, std::u16string_view key) {
  return member->key_hash == hash && stored_text(member->key) == key;
}

JsonNode* find_hashed(const MemberTable* table, std::u16string_view key, std::uint32_t hash) {
  if (!table->buckets) return nullptr;
  for (JsonNode* m = table->buckets[bucket_of(hash, table->capacity)]; m; m = m->next_in_bucket) {
    if (same_key(m, hash, key)) return m;
  }
  return nullptr;
}

// Moves every member into a bucket array of 2 * capacity + 1 heads.
bool grow(MemberTable* table) {
  if (table->capacity > (0x7FFFFFFF - 1) / 2) return false;
  std::int32_t capacity = table->capacity * 2 + 1;
  auto* buckets = static_cast<JsonNode**>(table->heap->allocate(sizeof(JsonNode*) * capacity));
  if (!buckets) return false;
  std::memset(buckets, 0, sizeof(JsonNode*) * capacity);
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
  table->threshold = static_cast<std::int32_t>(static_cast<double>(capacity) * table->load_factor);
  return true;
}

bool ensure_buckets(MemberTable* table) {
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

bool table_put(JsonNode* object, std::u16string_view key, std::uint32_t hash, JsonNode* node,
               std::int32_t position) {
  MemberTable* table = object->payload.table;
  if (!table) return false;
  if (JsonNode* old = find_hashed(table, key, hash)) {
    // The new node takes the old member's place in its chain and order.
    JsonNode** link = &table->buckets[bucket_of(hash, table->capacity)];
    while (*link != old) link = &(*link)->next_in_bucket;
    std::int32_t at = list_index_of(&table->order, old);
    *link = node;
    node->next_in_bucket = old->next_in_bucket;
    table->order.items[at] = node;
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
  if (position < -1 || position > table->count) return false;
  if (!ensure_buckets(table)) return false;
  if (table->count >= table->threshold && !grow(table)) return false;
  if (!list_reserve_one(&table->order)) return false;
  char16_t* stored = store_text(table->heap, key);
  if (!stored) return false;
  if (position == -1) {
    list_push(&table->order, node);
  } else {
    list_insert(&table->order, position, node);
  }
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
  JsonNode** link = &table->buckets[bucket_of(member->key_hash, table->capacity)];
  while (*link && *link != member) link = &(*link)->next_in_bucket;
  if (*link) *link = member->next_in_bucket;
  std::int32_t at = list_index_of(&table->order, member);
  if (at >= 0) list_remove_index(&table->order, at);
  --table->count;
  free_text(table->heap, member->key);
  member->key = nullptr;
  member->key_hash = 0;
  member->next_in_bucket = nullptr;
  member->parent = nullptr;
}

}  // namespace detail

JsonNode* find_member(const JsonNode* object, std::u16string_view key) {
  if (!object || object->kind != JsonKind::Object || !object->payload.table) return nullptr;
  return find_hashed(object->payload.table, key, key_hash(key));
}

bool put_member(JsonNode* object, std::u16string_view key, JsonNode* node) {
  if (!object || !acceptable_child(object, node) || !make_object(object)) return false;
  return detail::table_put(object, key, key_hash(key), node, -1);
}

bool insert_member_at(JsonNode* object, std::int32_t position, std::u16string_view key, JsonNode* node) {
  if (!object || !acceptable_child(object, node) || !make_object(object)) return false;
  if (position < 0) {
    // A negative position is out of range, unless the key exists (then the
    // position is ignored).
    if (!find_member(object, key)) return false;
    position = 0;
  }
  return detail::table_put(object, key, key_hash(key), node, position);
}

bool remove_member(JsonNode* object, std::u16string_view key) {
  JsonNode* member = find_member(object, key);
  if (!member) return false;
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
