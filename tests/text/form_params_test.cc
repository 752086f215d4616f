/*
 * Tests FormParams, an ordered list of key/value pairs that keeps duplicates. Pairs are built with
 * `add`, `set` or `add_from_query`, looked up with `get` and `remove`, and rendered as a query
 * string, header lines or JSON. Percent-encoding touches values only. Optional GBK-to-UTF-8
 * conversion happens when a value is stored, not when it is rendered.
 */
#include "text/form_params.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

using Strings = std::vector<std::string>;

const std::string kZhong = "\xD6\xD0";  // 中 in GBK

// Adds each pair in list order with add's default flag, so every rendering below reflects
// insertion order.
FormParams make(std::initializer_list<std::pair<std::string, std::string>> entries) {
  FormParams params;
  for (const auto& [key, value] : entries) params.add(key, value);
  return params;
}

TEST(FormParams, RendersQueryHeaderLinesAndJson) {
  const FormParams params = make({{"q", "x"}, {"from", "zh"}, {"to", "en"}});
  EXPECT_EQ(params.to_query(), "q=x&from=zh&to=en");
  EXPECT_EQ(make({{"a", "1"}, {"b", "2"}}).to_header_lines(), "a:1\r\nb:2");
  EXPECT_EQ(make({{"a", "1"}, {"b", "2"}}).to_json(), "{\"a\":\"1\",\"b\":\"2\"}");
  // An empty value keeps its "=", so the key is never dropped.
  EXPECT_EQ(make({{"a", ""}}).to_query(), "a=");

  const FormParams empty;
  EXPECT_EQ(empty.to_query(), "");
  EXPECT_EQ(empty.to_query(true), "");
  EXPECT_EQ(empty.to_header_lines(), "");
  // No pairs renders as an empty object, not an empty string.
  EXPECT_EQ(empty.to_json(), "{}");
}

TEST(FormParams, EncodingTouchesValuesOnly) {
  // Non-ASCII bytes are encoded as stored, byte for byte, with no charset conversion at render
  // time.
  EXPECT_EQ(make({{"k", "a b"}}).to_query(true), "k=a%20b");
  EXPECT_EQ(make({{"k", "a b"}}).to_query(false), "k=a b");
  EXPECT_EQ(make({{"k k", "a/b"}}).to_header_lines(true), "k k:a%2Fb");
  EXPECT_EQ(make({{"k", kZhong}}).to_query(true), "k=%D6%D0");

  FormParams utf8;
  // A true third argument converts the value to UTF-8 before storing, so three encoded bytes
  // appear. A false one stores the bytes unchanged. Keys are stored raw either way.
  utf8.add("k", kZhong, true);
  utf8.add(kZhong, kZhong, false);
  EXPECT_EQ(utf8.to_query(true), "k=%E4%B8%AD&" + kZhong + "=%D6%D0");
  EXPECT_EQ(utf8.keys(), (Strings{"k", kZhong}));  // keys are never converted
}

TEST(FormParams, JsonEscapesQuotesInValuesOnly) {
  // Only the value's quotes are backslash-escaped; the key's quote and a comma in a value pass
  // through unchanged.
  EXPECT_EQ(make({{"k\"", "say \"hi\""}}).to_json(), "{\"k\"\":\"say \\\"hi\\\"\"}");
  EXPECT_EQ(make({{"k", "a,"}}).to_json(), "{\"k\":\"a,\"}");
  EXPECT_EQ(FormParams::escape_quotes("\"\""), "\\\"\\\"");
  // Only double quotes are touched; a trailing backslash is left as it is.
  EXPECT_EQ(FormParams::escape_quotes("no quotes \\"), "no quotes \\");
}

TEST(FormParams, DuplicateKeysGetAndRemoveTheFirst) {
  // `get` and `remove` act on the first match only, so after removal the later "a"=3 survives in
  // its place after "b".
  FormParams params = make({{"a", "1"}, {"b", "2"}, {"a", "3"}});
  EXPECT_EQ(params.get("a"), "1");
  EXPECT_EQ(params.get("A"), "");  // keys compare byte for byte
  EXPECT_EQ(params.get("missing"), "");
  params.remove("a");
  EXPECT_EQ(params.keys(), (Strings{"b", "a"}));
  EXPECT_EQ(params.values(), (Strings{"2", "3"}));
  params.remove("missing");
  EXPECT_EQ(params.keys(), (Strings{"b", "a"}));
}

TEST(FormParams, SetReplacesTheFirstOrAppends) {
  FormParams params = make({{"a", "1"}, {"a", "2"}});
  // `set` overwrites only the first "a", leaving "a"=2, and appends "c" because no pair has that
  // key.
  params.set("a", kZhong);
  params.set("c", "3");
  EXPECT_EQ(params.keys(), (Strings{"a", "a", "c"}));
  EXPECT_EQ(params.values(), (Strings{kZhong, "2", "3"}));  // set never converts
}

TEST(FormParams, AddFromQuery) {
  struct Case {
    std::string query;
    Strings keys;
    Strings values;
  } cases[] = {
      {"a=1&b=2", {"a", "b"}, {"1", "2"}},
      {"x", {""}, {""}},
      {"a=b=c", {"a"}, {"c"}},
      {"a=", {"a"}, {""}},
      {"=v", {""}, {"v"}},
      {"", {}, {}},
      {"&a=1&&b=2&", {"a", "b"}, {"1", "2"}},
  };
  // Each case starts empty. "x" without "=" yields one pair with an empty key and value. "a=b=c"
  // keeps "a" with "c". Empty pieces between "&" add nothing.
  for (const Case& c : cases) {
    FormParams params;
    params.add_from_query(c.query);
    EXPECT_EQ(params.keys(), c.keys) << c.query;
    EXPECT_EQ(params.values(), c.values) << c.query;
  }
  FormParams utf8;
  // The flag converts each parsed value to UTF-8, as add's flag does.
  utf8.add_from_query("k=" + kZhong, true);
  EXPECT_EQ(utf8.get("k"), "\xE4\xB8\xAD");
}

TEST(FormParams, CopyIsIndependentAndClearEmpties) {
  FormParams original = make({{"a", "1"}});
  // `copy` yields an independent list, so later changes to it leave the original as it was.
  // `release` also leaves the list empty.
  FormParams copy = original.copy();
  copy.set("a", "2");
  copy.add("b", "3");
  EXPECT_EQ(original.to_query(), "a=1");
  EXPECT_EQ(copy.to_query(), "a=2&b=3");
  copy.clear();
  EXPECT_EQ(copy.keys(), Strings{});
  EXPECT_EQ(copy.values(), Strings{});
  original.release();
  EXPECT_EQ(original.to_json(), "{}");
}

TEST(FormParams, TrimSeparatorCutsOneFromEachEndInPlace) {
  struct Case {
    std::string text;
    std::string separator;
    std::string trimmed;
  } cases[] = {
      {",a,", ",", "a"},    {",,a,,", ",", ",a,"}, {"a", ",", "a"}, {",", ",", ""},
      {"&&x&&", "&&", "x"}, {"abc", "", "abc"},    {"", ",", ""},   {"a", "abc", "a"},
  };
  // At most one separator is cut from each end, both in place and in the returned text: ",,a,,"
  // becomes ",a,". An empty separator, or one longer than the text, changes nothing.
  for (Case c : cases) {
    std::string text = c.text;
    EXPECT_EQ(FormParams::trim_separator(text, c.separator), c.trimmed) << c.text;
    EXPECT_EQ(text, c.trimmed) << c.text;
  }
}

}  // namespace
}  // namespace yz
