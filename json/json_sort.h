// Reordering the children of a JSON container in place: an object's member
// order (its look-up table is untouched) or an array's elements.
//
// The order is produced by a median-of-three quicksort that fills the hole
// left by the pivot; entries that compare equal may change places, so the
// sort is not stable. Recursion goes only into the smaller side, so the
// stack stays logarithmic whatever the comparison answers.
#ifndef YANZHOU_JSON_JSON_SORT_H_
#define YANZHOU_JSON_JSON_SORT_H_

#include <cstddef>
#include <utility>

#include "json/json_document.h"

namespace yz {

// Sorts items[first..last] (inclusive). `compare(a, b)` answers above 0 when
// a belongs after b, 0 when they are equal, below 0 otherwise.
template <typename T, typename Compare>
void quicksort_entries(T* items, std::ptrdiff_t first, std::ptrdiff_t last,
                       Compare& compare) {
  while (first < last) {
    const std::ptrdiff_t middle = first + (last - first) / 2;
    // Leave the median of first, middle and last in the first place.
    if (compare(items[middle], items[last]) > 0) std::swap(items[middle], items[last]);
    if (compare(items[first], items[last]) > 0) std::swap(items[first], items[last]);
    if (compare(items[middle], items[first]) > 0) std::swap(items[middle], items[first]);

    T pivot = std::move(items[first]);
    std::ptrdiff_t low = first;
    std::ptrdiff_t high = last;
    while (low < high) {
      while (low < high && compare(items[high], pivot) >= 0) --high;
      if (low < high) items[low++] = std::move(items[high]);
      while (low < high && compare(items[low], pivot) <= 0) ++low;
      if (low < high) items[high--] = std::move(items[low]);
    }
    items[low] = std::move(pivot);

    if (low - first < last - low) {
      quicksort_entries(items, first, low - 1, compare);
      first = low + 1;
    } else {
      quicksort_entries(items, low + 1, last, compare);
      last = low - 1;
    }
  }
}

// Orders the members of the object `node` by name with the root-locale
// collation (reversed when `descending`). False when node is no object or
// the collator cannot be made.
bool sort_members_by_name(JsonNode* node, bool descending);

// Orders the elements of an array or the members of an object with the
// caller's comparison; other kinds are left alone.
void sort_children_with(JsonNode* node, JsonChildCompare compare, void* user);

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_SORT_H_
