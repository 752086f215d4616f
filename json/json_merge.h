// Merging one JSON value into another, member by member, at any depth.
//
// merge_nodes(target, source, add_missing): when both are objects, each
// member of the source is merged into the target's member of that name, or
// (with add_missing) a copy is added at the end of the target's order, or it
// is skipped. Otherwise a target that is a member of an object is replaced
// there by the source; anything else fails. The result is that of the last
// step performed (false when none was: merging an empty object, or only
// skipped members), and the first failing step ends the merge.
//
// Ownership: merge_nodes takes over the caller's reference to `source`,
// which must be a detached tree that shares no node with the target's.
// Nested members are placed as deep copies of the source's members.
//
// The walk keeps its own stack, so nesting depth costs heap, never the call
// stack; each source node is copied at most once.
#ifndef YANZHOU_JSON_JSON_MERGE_H_
#define YANZHOU_JSON_JSON_MERGE_H_

#include "json/json_node.h"

namespace yz {

bool merge_nodes(JsonNode* target, JsonNode* source, bool add_missing) noexcept;

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_MERGE_H_
