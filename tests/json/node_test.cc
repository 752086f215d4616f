// The node layer: member table, node lists, reference counting, copies and
// the heap that must give every block back.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "json/member_table.h"
#include "json/node_list.h"

namespace yz {
namespace {

// Makes the keys k0, k1, ... as UTF-16 from decimal digits.
std::u16string key_n(int i) {
  std::string digits = std::to_string(i);
  std::u16string key = u"k";
  key.append(digits.begin(), digits.end());
  return key;
}

// Member names in table order joined by commas, so a whole order is checked in one comparison.
std::u16string member_keys(const JsonNode* object) {
  std::u16string out;
  for (std::int32_t i = 0; i < child_count(object); ++i) {
    if (i) out += u",";
    out += key_of(member_at(object, i));
  }
  return out;
}

// Every test must hand all heap memory back; a leak shows up here.
class NodeTest : public ::testing::Test {
 protected:
  // Records what the heap holds before the test, so TearDown checks only what this test allocated.
  void SetUp() override { baseline_ = json_heap_bytes_in_use(); }
  void TearDown() override {
    // The cap is lifted first, so a test that set one does not leave it in place; the heap must
    // then be back at its baseline.
    set_json_heap_limit(0);
    EXPECT_EQ(json_heap_bytes_in_use(), baseline_) << "heap memory not given back";
  }
  std::size_t baseline_ = 0;
};

// Worked for "ab": units are taken from the last, high byte then low, each step doing h = h * 31 +
// byte; b gives 0 then 98, a gives 98 * 31 = 3038 then 3038 * 31 + 97 = 94275.
TEST_F(NodeTest, KeyHashTakesLittleEndianBytesFromTheLast) {
  EXPECT_EQ(key_hash(u""), 0u);
  EXPECT_EQ(key_hash(u"a"), 97u);
  // bytes 61 00 62 00 taken backwards: 00, 62, 00, 61.
  EXPECT_EQ(key_hash(u"ab"), (98u * 31u) * 31u + 97u);
  // A unit with a high byte: 4E2D is taken as 4E then 2D.
  EXPECT_EQ(key_hash(u"\u4e2d"), 0x4Eu * 31u + 0x2Du);
}

TEST_F(NodeTest, KeyHashOfLongerKeysMatchesTheByteByByteDefinition) {
  // Every length around the four-unit steps, with high bytes and wrap-around.
  const std::u16string keys[] = {u"abc",
                                 u"abcd",
                                 u"abcde",
                                 u"\u4e2d\u6587\u540d\u5b57",
                                 u"member_123456",
                                 u"\uffff\uffff\uffff\uffff\uffff\uffff\uffff",
                                 std::u16string(37, u'z')};
  for (const std::u16string& key : keys) {
    std::uint32_t expected = 0;
    // The byte-by-byte reference: from the last unit back, high byte then low byte, on unsigned 32
    // bits so overflow wraps as the hash must.
    for (std::size_t i = key.size(); i-- > 0;) {
      expected = expected * 31u + static_cast<std::uint32_t>(key[i] >> 8);
      expected = expected * 31u + static_cast<std::uint32_t>(key[i] & 0xFF);
    }
    EXPECT_EQ(key_hash(key), expected) << key.size();
  }
}

// Capacity goes 11, 23, 47, each time twice plus one; 11 holds 8 members, so the 9th grows it to
// 23 with threshold 17, and the 18th grows it to 47.
TEST_F(NodeTest, TableGrowsAtNinthAndEighteenthMemberAndKeepsOrder) {
  JsonNode* object = create_object();
  MemberTable* table = object->payload.table;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(put_member(object, key_n(i), create_integer(i)));
  EXPECT_EQ(table->capacity, 11);
  ASSERT_TRUE(put_member(object, key_n(8), create_integer(8)));
  EXPECT_EQ(table->capacity, 23);
  EXPECT_EQ(table->threshold, 17);
  for (int i = 9; i < 18; ++i) ASSERT_TRUE(put_member(object, key_n(i), create_integer(i)));
  EXPECT_EQ(table->capacity, 47);
  // After two rehashes members must still be found by key, sit at their put position by index, and
  // point back at the object.
  for (int i = 0; i < 18; ++i) {
    JsonNode* m = find_member(object, key_n(i));
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->payload.integer, i);
    EXPECT_EQ(member_at(object, i), m);
    EXPECT_EQ(m->parent, object);
  }
  release(object);
}

TEST_F(NodeTest, PutExistingKeyReplacesInPlaceAndKeysAreCaseSensitive) {
  JsonNode* object = create_object();
  put_member(object, u"a", create_integer(1));
  put_member(object, u"b", create_integer(2));
  put_member(object, u"A", create_integer(3));
  JsonNode* replacement = create_string(u"x");
  // Putting an existing key swaps the value in the same slot: the order and the count of 3 stay,
  // and "A" is a separate member.
  ASSERT_TRUE(put_member(object, u"a", replacement));
  EXPECT_EQ(member_keys(object), u"a,b,A");
  EXPECT_EQ(find_member(object, u"a"), replacement);
  EXPECT_EQ(find_member(object, u"A")->payload.integer, 3);
  EXPECT_EQ(child_count(object), 3);
  release(object);
}

TEST_F(NodeTest, InsertMemberAtChecksPositionAndIgnoresItForExistingKey) {
  JsonNode* object = create_object();
  put_member(object, u"a", create_null());
  put_member(object, u"b", create_null());
  JsonNode* stray = create_null();
  // Positions run from 0 to the count: 3 is past the end of two members and -1 is before the
  // start; after both rejections stray is still free to insert.
  EXPECT_FALSE(insert_member_at(object, 3, u"c", stray));
  EXPECT_FALSE(insert_member_at(object, -1, u"c", stray));
  EXPECT_TRUE(insert_member_at(object, 0, u"c", stray));
  // Inserting d at 2 in c,a,b puts it before b.
  EXPECT_TRUE(insert_member_at(object, 2, u"d", create_null()));
  EXPECT_TRUE(insert_member_at(object, 9, u"a", create_boolean(true)));  // existing: position ignored
  EXPECT_EQ(member_keys(object), u"c,a,d,b");
  EXPECT_EQ(find_member(object, u"a")->kind, JsonKind::Boolean);
  EXPECT_TRUE(remove_member(object, u"a"));
  EXPECT_FALSE(remove_member(object, u"a"));
  EXPECT_EQ(member_keys(object), u"c,d,b");
  EXPECT_EQ(find_member(object, u"a"), nullptr);
  release(object);
}

TEST_F(NodeTest, PutAndAppendTurnOtherKindsIntoContainers) {
  JsonNode* node = create_integer(5);
  // A scalar given a member becomes an object and drops its number literal.
  ASSERT_TRUE(put_member(node, u"a", create_null()));
  EXPECT_EQ(node->kind, JsonKind::Object);
  EXPECT_EQ(node->literal, nullptr);
  // Appending to that object turns it into an array, and its member is not carried over: the count
  // is 1, the new null.
  ASSERT_TRUE(append(node, create_null()));
  EXPECT_EQ(node->kind, JsonKind::Array);
  EXPECT_EQ(child_count(node), 1);
  // element_at and remove_at need an array and do not convert.
  JsonNode* scalar = create_boolean(false);
  EXPECT_EQ(element_at(scalar, 0), nullptr);
  EXPECT_FALSE(remove_at(scalar, 0));
  EXPECT_EQ(scalar->kind, JsonKind::Boolean);
  release(scalar);
  release(node);
}

TEST_F(NodeTest, RejectsNodesThatAlreadyHaveAParentOrAreTheContainer) {
  JsonNode* a = create_array();
  JsonNode* b = create_array();
  JsonNode* child = create_null();
  ASSERT_TRUE(append(a, child));
  // A node that already has a parent is refused by any other container, and a container is refused
  // as its own child; b stays empty.
  EXPECT_FALSE(append(b, child));
  EXPECT_FALSE(put_member(b, u"x", child));
  EXPECT_FALSE(append(b, b));
  EXPECT_EQ(child_count(b), 0);
  release(a);
  release(b);
}

TEST_F(NodeTest, ListGrowsAndIndexOperationsCheckRanges) {
  JsonNode* array = create_array();
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(append(array, create_integer(i)));
  // Nine appends leave room for 17 elements.
  EXPECT_EQ(array->payload.list->capacity, 17);
  JsonNode* extra = create_integer(100);
  // insert_at accepts 0 to the count: with 9 elements 10 is refused and 9 appends at the end,
  // which the insert at 0 then shifts to index 10.
  EXPECT_FALSE(insert_at(array, 10, extra));
  EXPECT_FALSE(insert_at(array, -1, extra));
  EXPECT_TRUE(insert_at(array, 9, extra));
  EXPECT_TRUE(insert_at(array, 0, create_integer(-1)));
  EXPECT_EQ(element_at(array, 0)->payload.integer, -1);
  EXPECT_EQ(element_at(array, 10), extra);
  EXPECT_EQ(element_at(array, 11), nullptr);
  EXPECT_EQ(element_at(array, -1), nullptr);
  EXPECT_FALSE(remove_at(array, 11));
  EXPECT_TRUE(remove_at(array, 0));
  EXPECT_EQ(element_at(array, 0)->payload.integer, 0);
  EXPECT_EQ(child_count(array), 10);
  release(array);
}

TEST_F(NodeTest, ReplaceAtSwapsInPlaceOrFillsWithNulls) {
  JsonNode* array = create_array();
  append(array, create_integer(1));
  append(array, create_integer(2));
  JsonNode* held = element_at(array, 0);
  // The extra reference keeps the old element alive after the list lets go of it.
  add_ref(held);
  ASSERT_TRUE(replace_at(array, 0, create_string(u"x")));
  EXPECT_EQ(child_count(array), 2);
  EXPECT_EQ(element_at(array, 0)->kind, JsonKind::String);
  EXPECT_EQ(element_at(array, 1)->payload.integer, 2);
  // The old element, still held, is out of the list.
  EXPECT_EQ(held->parent, nullptr);
  // release returns the count left, so 0 here means the replaced element is freed now.
  EXPECT_EQ(release(held), 0);

  // Index 4 is past the end of two elements: 2 and 3 are filled with nulls parented to the array.
  ASSERT_TRUE(replace_at(array, 4, create_boolean(true)));
  ASSERT_EQ(child_count(array), 5);
  EXPECT_EQ(element_at(array, 2)->kind, JsonKind::Null);
  EXPECT_EQ(element_at(array, 3)->kind, JsonKind::Null);
  EXPECT_EQ(element_at(array, 3)->parent, array);
  EXPECT_EQ(element_at(array, 4)->kind, JsonKind::Boolean);
  JsonNode* stray = create_null();
  EXPECT_FALSE(replace_at(array, -1, stray));
  release(stray);
  release(array);
}

TEST_F(NodeTest, SharedMemberLeavesItsParentOnlyWithItsLastReference) {
  JsonNode* object = create_object();
  put_member(object, u"a", create_integer(1));
  put_member(object, u"b", create_integer(2));
  JsonNode* a = find_member(object, u"a");
  add_ref(a);
  // release returns the references left; while one remains the member stays in its object.
  EXPECT_EQ(release(a), 1);
  EXPECT_EQ(find_member(object, u"a"), a);
  // The last reference takes the member out of the table, key and slot included.
  EXPECT_EQ(release(a), 0);
  EXPECT_EQ(find_member(object, u"a"), nullptr);
  EXPECT_EQ(member_keys(object), u"b");
  EXPECT_EQ(child_count(object), 1);
  release(object);
}

TEST_F(NodeTest, ChildOutlivingItsContainerIsDetached) {
  JsonNode* object = create_object();
  JsonNode* inner = create_array();
  append(inner, create_string(u"kept"));
  put_member(object, u"a", inner);
  // The extra reference keeps inner alive past its container.
  add_ref(inner);
  release(object);
  // A child that outlives its container loses its parent and its key but keeps its own children.
  EXPECT_EQ(inner->parent, nullptr);
  EXPECT_TRUE(key_of(inner).empty());
  EXPECT_EQ(string_of(element_at(inner, 0)), u"kept");
  EXPECT_EQ(release(inner), 0);
}

// The long text serves as a member name and as string values in both trees, so freeing the first
// tree must leave the second tree's equal name and text whole.
TEST_F(NodeTest, ReleasingATreeFreesAllOfItButNothingElseOnItsHeap) {
  // Large blocks (long item arrays, texts and names) as well as small ones.
  const std::u16string long_text(300, u'x');
  JsonNode* first = create_object();
  JsonHeap* heap = first->heap;
  JsonNode* items = create_array(heap);
  for (int i = 0; i < 100; ++i) append(items, create_integer(i, std::nullopt, heap));
  put_member(first, u"items", items);
  put_member(first, long_text, create_string(long_text, heap));
  put_member(first, u"shared", create_boolean(true, heap));
  // A member made on another heap goes with the tree too.
  put_member(first, u"foreign", create_string(u"elsewhere"));

  // A second tree on the same heap, using one of the same names.
  JsonNode* second = create_array(heap);
  JsonNode* member = create_object(heap);
  put_member(member, u"shared", create_string(long_text, heap));
  append(second, member);

  release(first);
  EXPECT_EQ(string_of(find_member(element_at(second, 0), u"shared")), long_text);
  EXPECT_EQ(key_of(find_member(element_at(second, 0), u"shared")), u"shared");
  release(second);
}

TEST_F(NodeTest, SettersReplaceContentButKeepPlaceAndKey) {
  JsonNode* object = create_object();
  JsonNode* inner = create_object();
  put_member(inner, u"x", create_integer(1));
  put_member(object, u"a", inner);
  put_member(object, u"b", create_null());
  ASSERT_TRUE(set_string(inner, u"text"));
  EXPECT_EQ(find_member(object, u"a"), inner);
  EXPECT_EQ(key_of(inner), u"a");
  EXPECT_EQ(member_at(object, 0), inner);
  EXPECT_EQ(string_of(inner), u"text");
  // A string set from its own text.
  ASSERT_TRUE(set_string(inner, string_of(inner).substr(1)));
  EXPECT_EQ(string_of(inner), u"ext");
  ASSERT_TRUE(set_integer(inner, -7));
  EXPECT_EQ(literal_of(inner), u"-7");
  ASSERT_TRUE(set_double(inner, 0.1));
  EXPECT_EQ(literal_of(inner), u"0.1");
  // The optional third argument keeps the given literal in place of the one number_text makes.
  ASSERT_TRUE(set_double(inner, 2.5, u"2.50"));
  EXPECT_EQ(literal_of(inner), u"2.50");
  ASSERT_TRUE(set_boolean(inner, false));
  EXPECT_EQ(literal_of(inner), u"false");
  ASSERT_TRUE(make_array(inner));
  append(inner, create_null());
  ASSERT_TRUE(make_array(inner));  // already an array: contents stay
  EXPECT_EQ(child_count(inner), 1);
  clear(inner);
  EXPECT_EQ(inner->kind, JsonKind::Array);
  EXPECT_EQ(child_count(inner), 0);
  // A null node is refused, not turned into anything.
  EXPECT_FALSE(set_null(nullptr));
  release(object);
}

TEST_F(NodeTest, NamesAreSharedWithinAHeapAndOutliveEachUse) {
  JsonNode* list = create_array();
  JsonNode* a = create_object(list->heap);
  JsonNode* b = create_object(list->heap);
  append(list, a);
  append(list, b);
  put_member(a, u"name", create_integer(1));
  put_member(b, u"name", create_integer(2));
  put_member(b, u"other", create_integer(3));
  // Equal names on one heap point at the same stored key.
  EXPECT_EQ(find_member(a, u"name")->key, find_member(b, u"name")->key);
  EXPECT_TRUE(remove_member(a, u"name"));
  // Removing one use of the name leaves the stored name for the other.
  EXPECT_EQ(key_of(find_member(b, u"name")), u"name");
  ASSERT_TRUE(put_member(a, u"name", create_null()));
  release(list);
  // Objects on different heaps keep their own names.
  JsonNode* c = create_object();
  JsonNode* d = create_object();
  put_member(c, u"k", create_null());
  put_member(d, u"k", create_null());
  // Each create_object() without a heap argument gets its own heap, so equal names are stored
  // apart.
  EXPECT_NE(find_member(c, u"k")->key, find_member(d, u"k")->key);
  release(c);
  release(d);
}

TEST_F(NodeTest, NumberTextIsValidJsonThatReadsBack) {
  for (double v : {0.1, 1e21, -2.5e-300, 123456789.125, 1.0 / 3}) {
    std::u16string t = number_text(v);
    JsonNode* n = create_null();
    ASSERT_EQ(parse_into(n, t.data(), static_cast<std::int64_t>(t.size()), false, nullptr), kJsonOk);
    // The parser may read a written number back as an integer or a double, so the value is taken
    // from whichever kind came back.
    double back = n->kind == JsonKind::Double ? n->payload.number : static_cast<double>(n->payload.integer);
    EXPECT_EQ(back, v);
    release(n);
  }
  // The minimum is written as -max - 1 because 9223372036854775808 does not fit a long long
  // literal.
  EXPECT_EQ(number_text(std::int64_t{-9223372036854775807LL - 1}), u"-9223372036854775808");
  // No JSON form for these: written as null rather than as invalid text.
  EXPECT_EQ(number_text(std::nan("")), u"null");
  EXPECT_EQ(number_text(INFINITY), u"null");
}

TEST_F(NodeTest, DeepCopyIsIndependentAndRemakesNumberLiterals) {
  JsonNode* object = create_object();
  put_member(object, u"n", create_double(1.5, u"1.50"));
  JsonNode* list = create_array();
  append(list, create_string(u"s"));
  append(list, create_integer(3, u"3"));
  put_member(object, u"list", list);
  put_member(object, u"t", create_boolean(true));
  JsonNode* copy = deep_copy(object);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(member_keys(copy), u"n,list,t");
  // A copy rewrites number literals from the value, so 1.50 becomes 1.5.
  EXPECT_EQ(literal_of(find_member(copy, u"n")), u"1.5");
  EXPECT_EQ(find_member(copy, u"n")->parent, copy);
  JsonNode* copied_list = find_member(copy, u"list");
  EXPECT_EQ(element_at(copied_list, 0)->parent, copied_list);
  set_string(element_at(list, 0), u"changed");
  EXPECT_EQ(string_of(element_at(copied_list, 0)), u"s");
  // The copy is made on the source's heap, yet changes to the original do not reach it.
  EXPECT_EQ(copy->heap, object->heap);
  release(object);
  release(copy);
}

TEST_F(NodeTest, MillionLevelsAreCopiedWrittenAndReleasedWithoutRecursion) {
  // A million nested arrays would exhaust the stack under recursion, so parsing, copying, writing
  // and releasing must all finish at this depth.
  const int depth = 1000000;
  std::u16string text(depth, u'[');
  text.append(depth, u']');
  JsonNode* root = create_object();
  ASSERT_EQ(parse_into(root, text.data(), static_cast<std::int64_t>(text.size()), false, nullptr), kJsonOk);
  JsonNode* copy = deep_copy(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(write_json(copy), text);
  JsonNode* innermost = copy;
  while (child_count(innermost)) innermost = element_at(innermost, 0);
  // The innermost array is held, then the copy released around it: it must come out detached from
  // its freed parents.
  add_ref(innermost);
  release(copy);
  EXPECT_EQ(innermost->parent, nullptr);
  release(innermost);
  release(root);
}

TEST_F(NodeTest, RunningOutOfMemoryFailsCleanly) {
  std::u16string text = u"{\"a\":[1,2,3,{\"b\":\"x\"}],\"c\":[";
  for (int i = 0; i < 2000; ++i) text += u"{\"k\":\"some text here\"},";
  text += u"]}";
  JsonNode* root = create_object();
  JsonNode* copy_source = deep_copy(root);  // keeps the heap alive across the attempts
  std::size_t in_use = json_heap_bytes_in_use();
  // The cap is 4096 bytes above current use, well short of 2000 objects, so parsing runs out and
  // the root is left an empty object.
  set_json_heap_limit(in_use + 4096);
  EXPECT_EQ(parse_into(root, text.data(), static_cast<std::int64_t>(text.size()), false, nullptr), kJsonNoMemory);
  EXPECT_EQ(root->kind, JsonKind::Object);
  EXPECT_EQ(child_count(root), 0);
  set_json_heap_limit(0);
  ASSERT_EQ(parse_into(root, text.data(), static_cast<std::int64_t>(text.size()), false, nullptr), kJsonOk);
  // With the parsed tree in place, 2048 more bytes cannot hold a copy of it, so deep_copy gives
  // nullptr.
  set_json_heap_limit(json_heap_bytes_in_use() + 2048);
  EXPECT_EQ(deep_copy(root, nullptr), nullptr);
  JsonNode* big = create_array();
  // create_array itself may fail under the cap, so either failure is accepted.
  EXPECT_TRUE(big == nullptr || !set_string(big, std::u16string(100000, u'x')));
  set_json_heap_limit(0);
  release(big);
  release(copy_source);
  release(root);
}

TEST_F(NodeTest, HugeDocumentBeyondTheMemoryCapEndsWithNoMemory) {
  // 200 million units of text; the tree may use at most 64 MB.
  const std::u16string element = u"\"0123456789\",";
  std::u16string text = u"[";
  // The text is built to just under 200 million units, far more than a 64 MB tree can hold.
  text.reserve(200000000);
  while (text.size() + element.size() < 200000000) text += element;
  text += u"1]";
  JsonNode* root = create_object();
  set_json_heap_limit(json_heap_bytes_in_use() + 64 * 1024 * 1024);
  std::int64_t position = -1;
  EXPECT_EQ(parse_into(root, text.data(), static_cast<std::int64_t>(text.size()), false, &position), kJsonNoMemory);
  // The position reports how far parsing got before memory ran out.
  EXPECT_GT(position, 0);
  // The text opens with [ so the root keeps the array kind, but with no elements left in it.
  EXPECT_EQ(root->kind, JsonKind::Array);
  EXPECT_EQ(child_count(root), 0);
  set_json_heap_limit(0);
  release(root);
}

}  // namespace
}  // namespace yz
