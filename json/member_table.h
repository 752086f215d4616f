// Object members: look-up by key through the hashed buckets, and insertion,
// replacement and removal that keep the member order.
//
// Keys are compared exactly, code unit by code unit (case-sensitive). The
// table starts at 11 buckets and grows to 2 * capacity + 1 when a put finds
// count >= threshold (capacity * 0.75).
//
// Ownership: put_member / insert_member_at take over the caller's reference
// to `node` on success; on failure the caller keeps it. `node` must be
// detached (no parent) and must not be an ancestor of the object. A replaced
// or removed member is released (it survives while others hold it).
#ifndef YANZHOU_JSON_MEMBER_TABLE_H_
#define YANZHOU_JSON_MEMBER_TABLE_H_

#include <cstdint>
#include <string_view>

#include "json/json_node.h"

namespace yz {

// The hash of a key: its UTF-16 units as little-endian bytes, taken from the
// last byte to the first, h = h * 31 + b in wrapping 32-bit arithmetic.
std::uint32_t key_hash(std::u16string_view key);

// The member with that key, or null (also for a non-object).
JsonNode* find_member(const JsonNode* object, std::u16string_view key);
// Puts `node` under `key`: an existing member is replaced in place (same
// order position), else the member goes to the end of the order. Turns a
// non-object into an empty object first. false when memory runs out.
bool put_member(JsonNode* object, std::u16string_view key, JsonNode* node);
// As put_member, but a new key goes to `position` of the order, which must
// lie in 0..count (else false, nothing changed). For an existing key the
// position is ignored.
bool insert_member_at(JsonNode* object, std::int32_t position, std::u16string_view key, JsonNode* node);
// Removes and releases the member; false when there is none.
bool remove_member(JsonNode* object, std::u16string_view key);
// The member at that place of the order, or null.
JsonNode* member_at(const JsonNode* object, std::int32_t position);

}  // namespace yz

#endif  // YANZHOU_JSON_MEMBER_TABLE_H_
