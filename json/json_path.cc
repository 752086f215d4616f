/*
 * Turns a textual path into a list of name and index steps, then follows that list from a root
 * node. parse_json_path scans a copy once: each '.', '[' or the end of the text closes a pending
 * name, and each ']' turns the text since the last '[' into an index through read_path_index.
 * look_up_path only reads the tree. resolve_path_creating walks the same steps but converts nodes
 * and adds Null nodes as it goes.
 */
#include "json/json_path.h"

#include "json/member_table.h"
#include "json/node_list.h"

namespace yz {

std::int32_t read_path_index(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Unsigned arithmetic wraps instead of overflowing.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - u'0');
  }
  // The negation is done in unsigned arithmetic and then cast back, so "-5" gives 0u - 5, which
  // reads as -5 as an int32.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::vector<PathSegment> parse_json_path(std::u16string_view path_view) {
  std::vector<PathSegment> segments;
  // Escapes are removed in place, so work on a copy.
  std::u16string path(path_view);
  std::size_t start = 0;
  std::size_t index_start = 0;
  bool brackets_opened = false;

  auto add_name = [&](std::size_t from, std::size_t to) {
    if (from < to) {
      PathSegment segment;
      segment.kind = PathSegment::kName;
      segment.name = path.substr(from, to - from);
      segments.push_back(std::move(segment));
    }
  };

  // j runs one past the last unit so that a trailing name is still emitted. The bound is re-read
  // after each erase.
  for (std::size_t j = 0; j <= path.size(); ++j) {
    if (j == path.size()) {
      add_name(start, j);
      break;
    }
    const char16_t c = path[j];
    // For "a\.b" the backslash is erased and j then steps over the '.', which gives the single
    // name "a.b". A backslash before any other unit, or at the end, stays in the name.
    if (c == u'\\' && j + 1 < path.size()) {
      const char16_t next = path[j + 1];
      if (next == u'.' || next == u'[' || next == u']' || next == u'\\') {
        path.erase(j, 1);
        // path[j] is now the escaped character; the loop steps over it.
        continue;
      }
      continue;
    }
    if (c == u'.') {
      add_name(start, j);
      start = j + 1;
    } else if (c == u'[') {
      add_name(start, j);
      index_start = j + 1;
      brackets_opened = true;
      start = j + 1;
    } else if (c == u']') {
      if (brackets_opened) {
        PathSegment segment;
        segment.kind = PathSegment::kIndex;
        segment.index = read_path_index(std::u16string_view(path).substr(index_start, j - index_start));
        segments.push_back(std::move(segment));
      }
      start = j + 1;
    }
  }
  return segments;
}

}  // namespace yz

namespace yz {

JsonNode* look_up_path(JsonNode* root, const std::vector<PathSegment>& steps) {
  JsonNode* node = root;
  for (const PathSegment& step : steps) {
    if (node == nullptr) return nullptr;
    if (step.kind == PathSegment::kName) {
      node = node->kind == JsonKind::Object ? find_member(node, step.name) : nullptr;
    } else {
      // child_at answers null for other kinds and for indexes out of range.
      node = child_at(node, step.index);
    }
  }
  return node;
}

JsonNode* resolve_path_creating(JsonNode* root, const std::vector<PathSegment>& steps) {
  JsonNode* node = root;
  for (const PathSegment& step : steps) {
    if (node == nullptr) return nullptr;
    if (step.kind == PathSegment::kName) {
      if (!make_object(node)) return nullptr;
      JsonNode* member = find_member(node, step.name);
      if (member == nullptr) {
        member = create_null(node->heap);
        if (member == nullptr) return nullptr;
        // The member is not attached when put_member fails, so it is released here.
        if (!put_member(node, step.name, member)) {
          release(member);
          return nullptr;
        }
      }
      node = member;
    } else {
      // Checked before the conversion so that an unusable step discards
      // nothing.
      if (step.index < 0) return nullptr;
      if (!make_array(node)) return nullptr;
      // For example, index 2 on an empty array appends Nulls at counts 0, 1 and 2, giving three
      // elements.
      while (child_count(node) <= step.index) {
        JsonNode* filler = create_null(node->heap);
        if (filler == nullptr) return nullptr;
        if (!append(node, filler)) {
          release(filler);
          return nullptr;
        }
      }
      node = element_at(node, step.index);
    }
  }
  return node;
}

}  // namespace yz
