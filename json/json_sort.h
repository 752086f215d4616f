// Reordering the children of a JSON container in place: an object's member
// order (its look-up table is untouched) or an array's elements.
//
// The order is produced by a median-of-three quicksort with a three-way
// partition: entries that compare equal to the pivot are set aside in one
// pass and never compared again, so a run of ties costs linear time. Entries
// that compare equal may change places, so the sort is not stable. Recursion
// goes only into the smaller side, so the stack stays logarithmic whatever
// the comparison answers, and every round sets at least the pivot aside, so
// the sort ends even under a comparison that contradicts itself.
#ifndef YANZHOU_JSON_JSON_SORT_H_
#define YANZHOU_JSON_JSON_SORT_H_

#include <cstddef>
#include <utility>

#include "json/json_document.h"

namespace yz {

// Sorts items[first..last] (inclusive). `compare(a, b)` answers above 0 when
// a belongs after b, 0 when they are equal, below 0 otherwise.
template <typename T, typename Compare>
void quicksort_entries(T* items, std::ptrdiff_t first, std::ptrdiff_t last, Compare& compare) {
  while (first < last) {
    const std::ptrdiff_t middle = first + (last - first) / 2;
    // Leave the median of first, middle and last in the first place.
    if (compare(items[middle], items[last]) > 0) std::swap(items[middle], items[last]);
    if (compare(items[first], items[last]) > 0) std::swap(items[first], items[last]);
    if (compare(items[middle], items[first]) > 0) std::swap(items[middle], items[first]);

    // One pass, each entry compared once with the pivot (entry first, pivot
    // second): [first, less) before it, [less, next) equal to it (the pivot
    // itself among them), (more, last] after it.
    const T pivot = items[first];
    std::ptrdiff_t less = first;
    std::ptrdiff_t next = first + 1;
    std::ptrdiff_t more = last;
    while (next <= more) {
      const int order = compare(items[next], pivot);
      if (order < 0) {
        std::swap(items[less++], items[next++]);
      } else if (order > 0) {
        std::swap(items[next], items[more--]);
      } else {
        ++next;
      }
    }

    if (less - first < last - more) {
      quicksort_entries(items, first, less - 1, compare);
      first = more + 1;
    } else {
      quicksort_entries(items, more + 1, last, compare);
      last = less - 1;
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
