// Structural edits by path, sub-documents that share nodes, and copies taken
// from other documents.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "json/json_heap.h"
#include "tests/json/json_test_helpers.h"

namespace yz {
namespace {

TEST(JsonOperationsTest, RemoveMemberAndElement) {
  const struct {
    std::string start;
    bool by_name;  // remove_member(path, name) or remove_element(path, index)
    std::string path;
    std::string name;
    int index;
    bool ok;
    std::string after;
  } cases[] = {
      {R"({"a":1,"b":2,"c":3})", true, "", "b", 0, true, R"({"a":1,"c":3})"},
      {R"({"a":1})", true, "", "x", 0, false, R"({"a":1})"},
      {R"({"a":1})", true, "", "A", 0, false, R"({"a":1})"},
      // The node must already be an object; a missing path is created.
      {R"({"a":[1]})", true, "a", "0", 0, false, R"({"a":[1]})"},
      {"{}", true, "x.y", "k", 0, false, R"({"x":{"y":null}})"},
      {R"({"l":[1,2,3]})", false, "l", "", 1, true, R"({"l":[1,3]})"},
      {R"({"l":[1,2,3]})", false, "l", "", 3, false, R"({"l":[1,2,3]})"},
      {R"({"l":[1,2,3]})", false, "l", "", -1, false, R"({"l":[1,2,3]})"},
      {R"({"o":{"k":1}})", false, "o", "", 0, false, R"({"o":{"k":1}})"},
  };
  for (const auto& c : cases) {
    JsonDocument doc = parsed(c.start);
    const bool ok = c.by_name ? doc.remove_member(c.path, c.name) : doc.remove_element(c.path, c.index);
    EXPECT_EQ(ok, c.ok) << c.start << " " << c.path << " " << c.name << c.index;
    EXPECT_EQ(doc.to_text(), c.after) << c.start << " " << c.path << " " << c.name << c.index;
  }
  JsonDocument wide = parsed(R"({"a":{"b":1,"c":2},"l":[7,8]})");
  EXPECT_TRUE(wide.remove_member_w(W(u"a"), W(u"b")));
  EXPECT_TRUE(wide.remove_element_w(W(u"l"), 0));
  EXPECT_EQ(wide.to_text(), R"({"a":{"c":2},"l":[8]})");
}

// Sub-documents from member_document and child_document view nodes inside doc, so writes through
// them appear in doc. copy_document instead builds a separate tree that later writes never reach
// back through. A root_handle of 0 marks an empty document whenever a lookup finds nothing.
TEST(JsonOperationsTest, SubDocumentsShareNodesAndCopiesDoNot) {
  JsonDocument doc = parsed(R"({"m":{"k":"old"},"l":[10,20]})");

  JsonDocument member = doc.member_document("", "m");
  ASSERT_TRUE(member.set_text("k", "via member"));
  EXPECT_EQ(doc.get_text("m.k"), "via member");

  // The copy is taken after the write through member, so it starts as {"k":"via member"}; the next
  // write changes only the copy.
  JsonDocument copy = doc.copy_document("m");
  ASSERT_TRUE(copy.set_text("k", "via copy"));
  EXPECT_EQ(doc.get_text("m.k"), "via member");
  EXPECT_EQ(copy.to_text(), R"({"k":"via copy"})");

  JsonDocument element = doc.child_document("l", 1);
  // Path "" addresses the sub-document's own root, here the element 20, which becomes 21 in doc as
  // the later to_text shows.
  ASSERT_TRUE(element.set_integer("", 21));
  JsonDocument by_position = doc.child_document("", 0);  // an object's first member
  EXPECT_EQ(by_position.root_handle(), member.root_handle());
  // The list has two elements, so index 2 is out of range and yields an empty document instead of
  // creating an element.
  EXPECT_EQ(doc.child_document_w(W(u"l"), 2).root_handle(), 0u);
  EXPECT_EQ(doc.member_document_w(W(u""), W(u"m")).root_handle(), member.root_handle());
  // A member lookup on an array node finds nothing, even though a member named m exists elsewhere
  // in doc.
  EXPECT_EQ(doc.member_document("l", "m").root_handle(), 0u);

  // node_document creates what is missing and shares it.
  JsonDocument made = doc.node_document("n.deep");
  // Setting the root of the freshly made node changes the leaf created at n.deep, which doc then
  // writes as true.
  ASSERT_TRUE(made.set_boolean("", true));
  EXPECT_EQ(doc.to_text(), R"({"m":{"k":"via member"},"l":[10,21],"n":{"deep":true}})");
  // A negative index in the path is not created the way a missing name is; the result is an empty
  // document.
  EXPECT_EQ(doc.node_document_w(W(u"l[-1]")).root_handle(), 0u);

  // A sub-document keeps its node alive after the first document is gone.
  doc.release();
  // Only doc's own reference is dropped; member still reads the shared node.
  EXPECT_EQ(member.get_text("k"), "via member");
  // A default-constructed document has no root, so copying any path of it gives an empty document.
  EXPECT_EQ(JsonDocument().copy_document("").root_handle(), 0u);
}

// children refills the given vector with one shared sub-document per child and returns the count.
// The one-element starting vector ends at size 2, so earlier contents are dropped.
TEST(JsonOperationsTest, ChildrenListsOneSubDocumentPerChild) {
  JsonDocument doc = parsed(R"({"o":{"a":1,"b":[2]},"s":"x"})");
  std::vector<JsonDocument> kids = {JsonDocument()};
  EXPECT_EQ(doc.children("o", kids), 2);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[1].to_text(), "[2]");
  // kids[0] is the node o.a itself rather than a copy, so setting its root changes doc.
  ASSERT_TRUE(kids[0].set_integer("", 5));
  EXPECT_EQ(doc.get_integer("o.a"), 5);
  // Scalars and missing nodes leave the list as it was.
  EXPECT_EQ(doc.children("s", kids), 0);
  EXPECT_EQ(doc.children_w(W(u"nope"), kids), 0);
  EXPECT_EQ(kids.size(), 2u);
}

// parent_document returns the container of the node at the path. For a.b[0] that is the array b,
// and for a.b it is the object a. The root and a missing path both have no container, giving
// handle 0.
TEST(JsonOperationsTest, ParentDocument) {
  JsonDocument doc = parsed(R"({"a":{"b":[1]}})");
  EXPECT_EQ(doc.parent_document("a.b[0]").to_text(), "[1]");
  EXPECT_EQ(doc.parent_document("a.b").root_handle(), doc.member_document("", "a").root_handle());
  EXPECT_EQ(doc.parent_document("").root_handle(), 0u);
  EXPECT_EQ(doc.parent_document("missing").root_handle(), 0u);
  // A sub-document's root still knows its container.
  JsonDocument b = doc.member_document("a", "b");
  // An empty path names b's own root, whose container is still the object a inside doc.
  EXPECT_EQ(b.parent_document_w(ByteBuffer()).root_handle(), doc.member_document("", "a").root_handle());
}

// detach_root takes the sub-document's root out of its container. The container loses that member
// or element, while the sub-document keeps the content with no container and no key.
TEST(JsonOperationsTest, DetachRootTakesASubDocumentOutOfItsContainer) {
  JsonDocument doc = parsed(R"({"a":{"x":1},"b":2,"l":[3,4]})");
  JsonDocument a = doc.member_document("", "a");
  a.detach_root();
  EXPECT_EQ(doc.to_text(), R"({"b":2,"l":[3,4]})");
  EXPECT_EQ(a.to_text(), R"({"x":1})");
  EXPECT_EQ(a.parent_document("").root_handle(), 0u);
  EXPECT_EQ(a.key_of(""), "");

  JsonDocument four = doc.child_document("l", 1);
  four.detach_root();
  EXPECT_EQ(doc.to_text(), R"({"b":2,"l":[3]})");
  EXPECT_EQ(four.to_text(), "4");
  // After the first detach the node has no container, so a second call leaves its text unchanged.
  four.detach_root();  // a root without a container: nothing to do
  EXPECT_EQ(four.to_text(), "4");
}

// Each copy operation runs twice: once with other, where it must give ok and after, and once with
// an empty document, where it must fail and leave start untouched. The copied 1.50 is written back
// as 1.5 in every expected text.
TEST(JsonOperationsTest, CopiesOfAnotherRoot) {
  JsonDocument other = parsed(R"({"v":1.50})");
  JsonDocument empty;
  const struct {
    const char* name;
    std::string start;
    bool (*apply)(JsonDocument&, const JsonDocument&);
    bool ok;
    std::string after;
  } cases[] = {
      {"put_copy", "{}", [](JsonDocument& d, const JsonDocument& o) { return d.put_copy("", "k", o); }, true,
       R"({"k":{"v":1.5}})"},
      {"put_copy over a scalar", R"({"s":1})",
       [](JsonDocument& d, const JsonDocument& o) { return d.put_copy("s", "k", o); }, true,
       R"({"s":{"k":{"v":1.5}}})"},
      {"put_copy replaces in place", R"({"k":0,"z":0})",
       [](JsonDocument& d, const JsonDocument& o) { return d.put_copy("", "k", o); }, true, R"({"k":{"v":1.5},"z":0})"},
      {"append_copy", R"({"l":[0]})", [](JsonDocument& d, const JsonDocument& o) { return d.append_copy("l", o); },
       true, R"({"l":[0,{"v":1.5}]})"},
      {"insert_copy at 0", R"({"l":[0]})",
       [](JsonDocument& d, const JsonDocument& o) { return d.insert_copy("l", 0, o); }, true, R"({"l":[{"v":1.5},0]})"},
      {"insert_copy past the end", R"({"l":[0]})",
       [](JsonDocument& d, const JsonDocument& o) { return d.insert_copy("l", 2, o); }, false, R"({"l":[0]})"},
      {"replace_copy", R"({"l":[0,1]})",
       [](JsonDocument& d, const JsonDocument& o) { return d.replace_copy("l", 0, o); }, true,
       R"({"l":[{"v":1.5},1]})"},
      {"replace_copy pads with null", R"({"l":[0]})",
       [](JsonDocument& d, const JsonDocument& o) { return d.replace_copy("l", 2, o); }, true,
       R"({"l":[0,null,{"v":1.5}]})"},
      {"insert_member_copy", R"({"a":0,"b":0})",
       [](JsonDocument& d, const JsonDocument& o) { return d.insert_member_copy("", 1, "k", o); }, true,
       R"({"a":0,"k":{"v":1.5},"b":0})"},
      {"insert_member_copy of an existing name ignores the position", R"({"a":0,"b":0})",
       [](JsonDocument& d, const JsonDocument& o) { return d.insert_member_copy("", 0, "b", o); }, true,
       R"({"a":0,"b":{"v":1.5}})"},
      {"insert_member_copy past the end", R"({"a":0})",
       [](JsonDocument& d, const JsonDocument& o) { return d.insert_member_copy("", 2, "k", o); }, false, R"({"a":0})"},
  };
  for (const auto& c : cases) {
    JsonDocument doc = parsed(c.start);
    EXPECT_EQ(c.apply(doc, other), c.ok) << c.name;
    EXPECT_EQ(doc.to_text(), c.after) << c.name;
    // An empty other document changes nothing, not even the path.
    JsonDocument untouched = parsed(c.start);
    EXPECT_FALSE(c.apply(untouched, empty)) << c.name;
    EXPECT_EQ(untouched.to_text(), c.start) << c.name;
  }
  // What was inserted is a copy: changing the other document later shows
  // nowhere else.
  JsonDocument doc = parsed("{}");
  // Changing v in other to 2 afterwards leaves the inserted copy at 1.5.
  ASSERT_TRUE(doc.put_copy_w(W(u""), W(u"k"), other));
  ASSERT_TRUE(other.set_integer("v", 2));
  EXPECT_EQ(doc.get_double("k.v"), 1.5);
}

// Copying a document into itself uses the source as it was before the write. self gets {"a":1}
// without nesting itself, and append_all adds the two original elements only once.
TEST(JsonOperationsTest, CopyingADocumentIntoItself) {
  JsonDocument doc = parsed(R"({"a":1})");
  ASSERT_TRUE(doc.put_copy("", "self", doc));
  EXPECT_EQ(doc.to_text(), R"({"a":1,"self":{"a":1}})");

  JsonDocument list = parsed("[1,2]");
  ASSERT_TRUE(list.append_all("", list));
  EXPECT_EQ(list.to_text(), "[1,2,1,2]");
}

// merge_object overwrites members that share a name (b becomes 20) and adds new ones (c) after the
// existing ones.
TEST(JsonOperationsTest, MergeObjectAndAppendAll) {
  JsonDocument members = parsed(R"({"b":20,"c":30})");
  JsonDocument target = parsed(R"({"a":1,"b":2})");
  ASSERT_TRUE(target.merge_object("", members));
  EXPECT_EQ(target.to_text(), R"({"a":1,"b":20,"c":30})");
  // A node that is no object becomes one; an empty source is a success.
  ASSERT_TRUE(target.merge_object("a", members));
  // The member a held the scalar 1 and now holds the merged object.
  EXPECT_EQ(target.to_text("a"), R"({"b":20,"c":30})");
  JsonDocument no_members = parsed("{}");
  // An empty source still succeeds and leaves x created as an empty object.
  EXPECT_TRUE(target.merge_object("x", no_members));
  EXPECT_EQ(target.kind_of("x"), JsonKind::Object);
  // The source must be an object.
  JsonDocument array = parsed("[1,2]");
  // The array source is rejected before anything is made, so y does not exist afterwards.
  EXPECT_FALSE(target.merge_object("y", array));
  EXPECT_FALSE(target.exists("y"));

  // b held the scalar 20. After two appends of [1,2] it writes as [1,2,1,2], with no sign of the
  // 20.
  ASSERT_TRUE(target.append_all("b", array));
  ASSERT_TRUE(target.append_all("b", array));
  EXPECT_EQ(target.to_text("b"), "[1,2,1,2]");
  // An object source and an empty document both fail, and c keeps its 30.
  EXPECT_FALSE(target.append_all("c", members));
  EXPECT_FALSE(target.append_all("c", JsonDocument()));
  EXPECT_EQ(target.get_integer("c"), 30);
}

// Runs each operation under a cap on tree memory that rises until it
// succeeds: every failure on the way must leave a usable document, and all
// tree memory must come back once the documents are gone.
TEST(JsonOperationsTest, RunningOutOfMemoryFailsCleanly) {
  // medium is an array of 40 small objects; it is the other document for the copy cases and the
  // text for the parse case.
  std::string medium = "[";
  for (int i = 0; i < 40; ++i) {
    medium += (i ? "," : "") + std::string(R"({"n":)") + std::to_string(i) + R"(,"s":"text"})";
  }
  medium += "]";
  const std::string nested = R"({"a":{"b":{"c":[1,2,{"d":"e"}],"f":1.5},"g":[true,null]}})";
  const struct {
    const char* name;
    bool (*apply)(JsonDocument& doc, const JsonDocument& other, const std::string& text);
  } cases[] = {
      {"set_text",
       [](JsonDocument& d, const JsonDocument&, const std::string&) {
         // A path of 60 nested names plus an index 40 makes this write build a long chain of new
         // nodes.
         std::string path;
         for (int i = 0; i < 60; ++i) path += "p" + std::to_string(i) + ".";
         return d.set_text(path + "q[40].s", "value");
       }},
      {"put_copy", [](JsonDocument& d, const JsonDocument& o, const std::string&) { return d.put_copy("x", "k", o); }},
      {"append_all", [](JsonDocument& d, const JsonDocument& o, const std::string&) { return d.append_all("l", o); }},
      {"merge_text",
       [](JsonDocument& d, const JsonDocument&, const std::string& t) { return d.merge_text("", t, false, true); }},
      {"merge_object",
       [](JsonDocument& d, const JsonDocument&, const std::string& t) {
         JsonDocument members;
         return members.parse(t) && d.merge_object("m", members);
       }},
      {"parse", [](JsonDocument& d, const JsonDocument& o, const std::string&) { return d.parse(o.to_text()); }},
      {"factories",
       [](JsonDocument& d, const JsonDocument&, const std::string&) {
         // Each factory value is appended as a copy to made, so both the factory and the append
         // allocate.
         return d.append_copy("made", d.new_string("text")) && d.append_copy("made", d.new_integer(5)) &&
                d.append_copy("made", d.new_object());
       }},
      {"copy_document",
       [](JsonDocument& d, const JsonDocument&, const std::string&) {
         JsonDocument copy = d.copy_document("a");
         return copy.root_handle() != 0 && d.put_copy("", "copied", copy);
       }},
  };
  // Tree memory in use before any case; every case must return to this amount.
  const std::size_t baseline = json_heap_bytes_in_use();
  for (const auto& c : cases) {
    std::string expected;
    {
      JsonDocument doc;
      JsonDocument other;
      ASSERT_TRUE(doc.parse(nested));
      ASSERT_TRUE(other.parse(medium));
      ASSERT_TRUE(c.apply(doc, other, nested)) << c.name;
      expected = doc.to_text();
    }
    int failures = 0;
    bool succeeded = false;
    // The cap grows in 256-byte steps up to 256 KiB until the operation succeeds.
    for (std::size_t extra = 0; extra <= 256 * 1024 && !succeeded; extra += 256) {
      JsonDocument doc;
      JsonDocument other;
      ASSERT_TRUE(doc.parse(nested));
      ASSERT_TRUE(other.parse(medium));
      // The cap is set from the memory already used by the two parsed documents, so only the
      // operation's own allocations count against extra.
      set_json_heap_limit(json_heap_bytes_in_use() + extra);
      succeeded = c.apply(doc, other, nested);
      // 0 lifts the cap before the checks, which must themselves be able to allocate (set_text on
      // after must succeed).
      set_json_heap_limit(0);
      if (succeeded) {
        EXPECT_EQ(doc.to_text(), expected) << c.name << " with " << extra << " bytes";
      } else {
        ++failures;
        // Whatever was made before the failure is still a sound tree.
        EXPECT_FALSE(doc.to_text().empty()) << c.name;
        EXPECT_TRUE(doc.set_text("after", "ok")) << c.name;
      }
    }
    EXPECT_TRUE(succeeded) << c.name;
    // A first failure proves that the smallest cap was tight enough to be tested at all.
    EXPECT_GT(failures, 0) << c.name << " never ran out of memory";
    EXPECT_EQ(json_heap_bytes_in_use(), baseline) << c.name << " kept tree memory";
  }
}

}  // namespace
}  // namespace yz
