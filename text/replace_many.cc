#include "text/replace_many.h"

#include <vector>

#include "text/text_view.h"

namespace yz {
namespace {

// A GBK lead byte opens a two-byte character when a byte follows it.
inline bool is_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

inline unsigned char ascii_lower(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The find text split the way the scanner splits the text, so that only
// bytes that are single-byte ASCII letters fold when matching ignores case.
struct Pattern {
  std::string_view bytes;
  std::vector<unsigned char> folds;  // per byte: compare without case
  bool ends_inside_character;        // last byte is a lead byte with nothing after it
};

Pattern make_pattern(std::string_view find, bool case_sensitive) {
  Pattern pattern{find, std::vector<unsigned char>(find.size(), 0), false};
  for (size_t i = 0; i < find.size();) {
    const auto byte = static_cast<unsigned char>(find[i]);
    if (is_lead_byte(byte)) {
      if (i + 1 == find.size()) pattern.ends_inside_character = true;
      i += 2;
      continue;
    }
    pattern.folds[i] = !case_sensitive && ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'));
    ++i;
  }
  return pattern;
}

// Whether the pattern occurs at `at`, which is a character boundary. Both
// texts split into characters identically from a boundary, so the match ends
// on a boundary too, unless the find text ends with a lone lead byte.
bool matches_at(std::string_view text, size_t at, const Pattern& pattern) {
  const size_t length = pattern.bytes.size();
  if (text.size() - at < length) return false;
  if (pattern.ends_inside_character && at + length != text.size()) return false;
  for (size_t j = 0; j < length; ++j) {
    const auto a = static_cast<unsigned char>(text[at + j]);
    const auto b = static_cast<unsigned char>(pattern.bytes[j]);
    if (a == b) continue;
    if (!pattern.folds[j] || ascii_lower(a) != ascii_lower(b)) return false;
  }
  return true;
}

// One pass of one pair over the text, building the result once.
std::string replace_pair(std::string_view text, size_t from, std::optional<long> max_count, bool case_sensitive,
                         std::string_view find, std::string_view replacement) {
  std::string out;
  if (find.empty() || from >= text.size() || (max_count && *max_count <= 0)) {
    out.assign(text);
    return out;
  }
  const Pattern pattern = make_pattern(find, case_sensitive);
  out.reserve(text.size());
  long remaining = max_count.value_or(-1);
  const size_t length = text.size();
  auto next_boundary = [&](size_t at) {
    return (is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < length) ? at + 2 : at + 1;
  };
  // Character boundaries count from the first byte, so the walk to `from`
  // goes character by character too.
  size_t i = 0;
  while (i < from) i = next_boundary(i);
  // A cheap test of the first byte keeps the full comparison off most positions.
  const auto first = static_cast<unsigned char>(find[0]);
  const unsigned char first_other_case = pattern.folds[0] ? static_cast<unsigned char>(first ^ 0x20) : first;
  size_t copied = 0;  // text[0, copied) is already in out
  while (i < length) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte == first || byte == first_other_case) && matches_at(text, i, pattern)) {
      out.append(text, copied, i - copied);
      out.append(replacement);
      i += find.size();
      copied = i;
      if (remaining > 0 && --remaining == 0) break;
      continue;
    }
    i = next_boundary(i);
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

}  // namespace

std::string replace_many(std::string_view text, const ReplaceOptions& options, std::string_view find1,
                         std::string_view replace1, std::string_view find2, std::string_view replace2,
                         std::string_view find3, std::string_view replace3, std::string_view find4,
                         std::string_view replace4, std::string_view find5, std::string_view replace5) {
  try {
    using text_internal::as_text;
    const long start = options.start.value_or(0);
    // Positions are 1-based; 0 (and anything below it) means the first byte.
    const size_t from = start <= 1 ? 0 : static_cast<size_t>(start - 1);
    const bool case_sensitive = options.case_sensitive.value_or(false);
    const std::string_view pairs[5][2] = {
        {find1, replace1}, {find2, replace2}, {find3, replace3}, {find4, replace4}, {find5, replace5}};
    // The first pair reads the caller's text directly, so a one-pair call
    // allocates only its result.
    std::string result;
    std::string_view current = as_text(text);
    bool replaced = false;
    for (const auto& pair : pairs) {
      const std::string_view find = as_text(pair[0]);
      if (find.empty()) continue;
      result = replace_pair(current, from, options.max_count, case_sensitive, find, as_text(pair[1]));
      current = result;
      replaced = true;
    }
    if (!replaced) result.assign(current);
    return result;
  } catch (...) {  // only allocation can fail; the result is then empty
    return {};
  }
}

}  // namespace yz
