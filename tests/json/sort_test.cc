/*
 * Tests quicksort_entries on its own with counting comparison lambdas, and the document's sorting
 * through JsonDocument. The quicksort tests check results against std::sort, bound the number of
 * comparisons on inputs full of ties, and check that a comparison which contradicts itself still
 * leaves a permutation of the input. The document tests parse text with the parsed helper, then
 * sort an object's members by name or a node's children with a caller's callback. They check the
 * written text and that look-ups by name and by index still find the moved members.
 */
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "json/json_sort.h"
#include "tests/json/json_test_helpers.h"

namespace yz {
namespace {

TEST(JsonSortTest, QuicksortOrdersEveryShapeOfInput) {
  // A fixed seed keeps the random inputs, and so any failure, the same from run to run.
  std::mt19937 random(12345);
  std::vector<std::vector<int>> inputs = {
      {},
      {1},
      {2, 1},
      {1, 2},
      {3, 1, 2},
      {5, 5, 5, 5},
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
      {9, 8, 7, 6, 5, 4, 3, 2, 1},
      {2, 1, 2, 1, 2, 1, 2},
  };
  for (int size : {10, 100, 1000}) {
    std::vector<int> values(static_cast<std::size_t>(size));
    // Values drawn from 0 to 49 give the 1000-entry input about twenty copies of each value.
    for (int& v : values) v = static_cast<int>(random() % 50);  // many duplicates
    inputs.push_back(values);
  }
  // 100,000 entries already in order, the largest input, go through the same check as the small
  // ones.
  std::vector<int> sorted_large(100000);
  for (std::size_t i = 0; i < sorted_large.size(); ++i) sorted_large[i] = static_cast<int>(i);
  inputs.push_back(sorted_large);

  int calls = 0;
  auto compare = [&calls](int a, int b) {
    ++calls;
    return a < b ? -1 : (a > b ? 1 : 0);
  };
  // Taken by value, so each input is sorted in a copy and expected is made from the unsorted
  // values.
  for (std::vector<int> values : inputs) {
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    // Both bounds are inclusive: the last index is size minus one, so the empty input passes 0 and
    // -1.
    quicksort_entries(values.data(), 0, static_cast<std::ptrdiff_t>(values.size()) - 1, compare);
    EXPECT_EQ(values, expected) << "input of " << expected.size();
  }
  // calls is shared by every input, so this only shows the comparison was used at all.
  EXPECT_GT(calls, 0);
}

TEST(JsonSortTest, TiesAreSetAsideInOnePass) {
  // Equal entries must not be compared again and again: the hole-filling
  // partition took n*n/2 comparisons (200 million for 20,000 ties).
  struct Case {
    std::vector<int> values;
    long long most_calls;
  };
  std::vector<int> two_values(20000);
  for (std::size_t i = 0; i < two_values.size(); ++i) two_values[i] = static_cast<int>(i % 2);
  // For 20,000 equal values the bound is one comparison per entry plus three; for alternating
  // zeros and ones it is three per entry, 60,000.
  const Case cases[] = {
      {std::vector<int>(20000, 7), 20000 + 3},
      {two_values, 3 * 20000},
  };
  for (const Case& c : cases) {
    std::vector<int> values = c.values;
    long long calls = 0;
    auto compare = [&calls](int a, int b) {
      ++calls;
      return a < b ? -1 : (a > b ? 1 : 0);
    };
    quicksort_entries(values.data(), 0, static_cast<std::ptrdiff_t>(values.size()) - 1, compare);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_LE(calls, c.most_calls) << c.values.size() << " values";
  }
}

// The comparisons answer always greater, always less, or at random. The order they leave is not
// checked: sorting back with std::sort must give 0 to 4999 again, so no entry was lost or doubled.
TEST(JsonSortTest, AComparisonThatContradictsItselfStillEndsWithTheSameEntries) {
  std::mt19937 random(7);
  std::vector<int> values(5000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i);
  std::vector<std::function<int(int, int)>> comparisons = {
      [](int, int) { return 1; },
      [](int, int) { return -1; },
      [&random](int, int) { return static_cast<int>(random() % 3) - 1; },
  };
  for (auto& compare : comparisons) {
    std::vector<int> shuffled = values;
    quicksort_entries(shuffled.data(), 0, static_cast<std::ptrdiff_t>(shuffled.size()) - 1, compare);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, values);
  }
}

TEST(JsonSortTest, SortMembersByNameKeepsLookUpWorking) {
  JsonDocument doc = parsed(R"({"b":2,"a":1,"c":3})");
  ASSERT_TRUE(doc.sort_members("", false));
  EXPECT_EQ(doc.to_text(), R"({"a":1,"b":2,"c":3})");
  EXPECT_EQ(doc.get_integer("b"), 2);
  // After the ascending sort, index 0 reads 1 because "a" is now the first member.
  EXPECT_EQ(doc.get_integer("[0]"), 1);
  ASSERT_TRUE(doc.sort_members("", true));
  EXPECT_EQ(doc.to_text(), R"({"c":3,"b":2,"a":1})");
  // Members added after a sort still go to the end and are found.
  ASSERT_TRUE(doc.set_integer("0", 0));
  EXPECT_EQ(doc.to_text(), R"({"c":3,"b":2,"a":1,"0":0})");
  EXPECT_EQ(doc.get_integer("c"), 3);
}

TEST(JsonSortTest, SortMembersUsesLocaleAwareOrder) {
  // Code-unit order would put "B" before "a".
  JsonDocument doc = parsed(R"({"c":0,"B":0,"a":0,"b":0})");
  // Called without the flag, the sort comes out ascending, as the expected names show.
  ASSERT_TRUE(doc.sort_members(""));
  std::vector<std::string> names;
  ASSERT_EQ(doc.member_names("", names), 4);
  // Upper- and lower-case forms of one letter end up next to each other, lower-case first.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "B", "c"}));
}

TEST(JsonSortTest, SortMembersNeedsAnObject) {
  JsonDocument doc = parsed(R"({"l":[3,1],"o":{}})");
  EXPECT_FALSE(doc.sort_members("l"));
  EXPECT_FALSE(doc.sort_members("missing"));
  EXPECT_FALSE(doc.exists("missing"));  // look-up only: nothing is created
  // The _w form takes the name as UTF-16 little-endian bytes with a zero unit at the end: 'o', its
  // zero high byte, then the two-byte terminator. An empty object sorts and reports success.
  EXPECT_TRUE(doc.sort_members_w(ByteBuffer("o\0\0\0", 4)));
  // The failed sort on "l" left the array in its parsed order.
  EXPECT_EQ(doc.to_text("l"), "[3,1]");
}

// Orders nodes by their integer value through the handles the caller gets.
int by_value(JsonNodeHandle a, JsonNodeHandle b, void* user) {
  // user is the int counter the test passes in; each call adds one.
  ++*static_cast<int*>(user);
  // Each handle becomes the root of its own document, so get_integer() with no path reads that
  // node's value.
  JsonDocument left;
  JsonDocument right;
  left.attach_root(a);
  right.attach_root(b);
  const std::int64_t x = left.get_integer();
  const std::int64_t y = right.get_integer();
  return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(JsonSortTest, SortChildrenWithTheCallersOrder) {
  JsonDocument doc = parsed(R"({"l":[5,3,9,1,3],"o":{"x":2,"y":1,"z":3},"s":"text"})");
  int calls = 0;
  doc.sort_children("l", by_value, &calls);
  // The two 3s both stay in the result.
  EXPECT_EQ(doc.to_text("l"), "[1,3,3,5,9]");
  EXPECT_GT(calls, 0);
  doc.sort_children("o", by_value, &calls);
  // Members are ordered by their values, names moving with them, and look-up by name still finds
  // "z".
  EXPECT_EQ(doc.to_text("o"), R"({"y":1,"x":2,"z":3})");
  EXPECT_EQ(doc.get_integer("o.z"), 3);
  // Other kinds, missing nodes and a missing comparison change nothing.
  calls = 0;
  doc.sort_children("s", by_value, &calls);
  doc.sort_children("missing", by_value, &calls);
  doc.sort_children("l", nullptr, nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(doc.to_text(), R"({"l":[1,3,3,5,9],"o":{"y":1,"x":2,"z":3},"s":"text"})");
}

}  // namespace
}  // namespace yz
