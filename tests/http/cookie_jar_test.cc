/*
 * Exercises the string helpers behind cookie and redirect handling: scanning Set-Cookie lines out
 * of a raw header block, keeping a jar as one string framed by "; " separators, merging, deleting
 * and looking up cookies in it, and splitting and resolving URLs. The jar reads "; name=value;
 * name=value; ", and each edit keeps that framing, so lookups tell a from ab. Response entries
 * flow from scan_set_cookie_entries into merge_entries_into_jar, and the deleted and empty-value
 * checks decide whether an entry removes a cookie or blanks it. The last test checks that very
 * large inputs are neither cut short nor left half-handled.
 */
#include "http/cookie_jar.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

using Entries = std::vector<std::string>;

// The header name matches in any case, and the value may follow the colon with or without spaces.
// Each entry is cut at its first ';' or at the line end, trailing space is dropped, and a ';' is
// appended. Only the first entry on a line is taken, a prefixed name such as X-Set-Cookie does not
// match, and an empty value yields nothing.
TEST(CookieScanTest, EntriesOfHeaderBlocks) {
  struct Case {
    const char* headers;
    Entries entries;
  };
  const Case cases[] = {
      {"Set-Cookie: sid=abc; path=/\r\n", {"sid=abc;"}},
      {"set-cookie:a=1;\r\nSET-COOKIE:  b=2; HttpOnly\r\n", {"a=1;", "b=2;"}},
      // Without attributes the entry ends at its line, not in the next header.
      {"Set-Cookie: a=1\r\nContent-Type: text/html; charset=utf-8\r\n", {"a=1;"}},
      {"Set-Cookie: a=1\nSet-Cookie: b=2 \n", {"a=1;", "b=2;"}},
      {"Set-Cookie: a=1; Set-Cookie: b=2;\r\n", {"a=1;"}},
      {"X-Set-Cookie: a=1;\r\n", {}},
      {"Set-Cookie: \r\nSet-Cookie: flag; secure\r\n", {"flag;"}},
      // A last header cut off before its line end is not taken.
      {"Content-Type: x\r\nSet-Cookie: a=1", {}},
      {"Set-Cookie: a=1;\r\nSet-Cookie: b=2", {"a=1;"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(scan_set_cookie_entries(c.headers), c.entries);
  }
}

// An entry counts as deleted only when its value is "deleted" in all-lowercase, all-uppercase or
// capitalized form. Mixed case, a longer word, or a name without '=' does not count. A value is
// empty when nothing stands between '=' and ';'.
TEST(CookieScanTest, DeletedAndEmptyEntries) {
  struct Case {
    const char* entry;
    bool deleted;
    bool empty;
  };
  const Case cases[] = {
      {"a=deleted;", true, false},    {"a=DELETED;", true, false},
      {"a=Deleted;", true, false},    {"a=DeLeTeD;", false, false},
      {"a=undeleted;", false, false}, {"deleted;", false, false},
      {"a=;", false, true},           {"=;", false, true},
      {"a=1;", false, false},         {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(is_deleted_cookie_entry(c.entry), c.deleted);
    EXPECT_EQ(has_empty_cookie_value(c.entry), c.empty);
  }
}

// A replaced cookie keeps its place in the jar, and the return value says whether the jar text
// changed. With skip_deleted set to 1, deletions and empty values leave existing cookies alone,
// though an empty value for a new name is still added. Deleting an absent name changes nothing, a
// mixed-case "deleted" is stored as a plain value, and an entry without '=' is ignored.
TEST(CookieJarTest, MergeResponseEntries) {
  struct Case {
    const char* jar;
    Entries entries;
    int skip_deleted;
    const char* expected;
    bool changed;
  };
  const Case cases[] = {
      {"; ", {"a=1;", "b=2;"}, 0, "; a=1; b=2; ", true},
      {"; a=1; b=2; ", {"a=deleted;"}, 0, "; b=2; ", true},
      {"; a=1; b=2; ", {"a=deleted;"}, 1, "; a=1; b=2; ", false},
      {"; a=1; b=2; c=3; ", {"b=Deleted;"}, 0, "; a=1; c=3; ", true},
      {"; a=1; b=2; ", {"a=3;"}, 0, "; a=3; b=2; ", true},
      {"; a=1; b=2; ", {"b=;"}, 0, "; a=1; b=; ", true},
      {"; a=1; b=2; ", {"b=;"}, 1, "; a=1; b=2; ", false},
      {"; a=1; ", {"c=;"}, 1, "; a=1; c=; ", true},
      {"; a=1; ", {"c=deleted;"}, 0, "; a=1; ", false},
      {"; a=1; ", {"a=DeLeTeD;"}, 0, "; a=DeLeTeD; ", true},
      {"; a=1; ", {"noequals;"}, 0, "; a=1; ", false},
      {"; ab=1; a=2; ", {"a=3;"}, 0, "; ab=1; a=3; ", true},
      {"; a=1", {"a=2;"}, 0, "; a=1", false},  // the old cookie has no end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jar + std::string(" + ") + (c.entries.empty() ? "" : c.entries[0]));
    std::string jar = c.jar;
    EXPECT_EQ(merge_entries_into_jar(jar, c.entries, c.skip_deleted), c.changed);
    EXPECT_EQ(jar, c.expected);
  }
}

// Merging splits the text on ';' and skips parts that lack '=' or have an empty name. Deleting
// takes names only, ignores any '=value' and trims spaces, so "a=1; b" removes both a and b, while
// "=1" names nothing.
TEST(CookieJarTest, MergeAndDeletePairs) {
  struct Case {
    bool merge;  // else delete
    const char* jar;
    const char* text;
    const char* expected;
    bool changed;
  };
  const Case cases[] = {
      {true, "; ", "a=1; b=2", "; a=1; b=2; ", true},
      {true, "; a=1; b=2; ", "a=9", "; a=9; b=2; ", true},
      {true, "; a=1; ", "junk; =x;  c=3;", "; a=1; c=3; ", true},
      {true, "; a=1; ", "junk", "; a=1; ", false},
      {true, "; a=1; ", "a=", "; a=; ", true},
      {false, "; a=1; b=2; c=3; ", "a=1; b", "; c=3; ", true},
      {false, "; a=1; b=2; ", " b", "; a=1; ", true},
      {false, "; a=1; ", "z", "; a=1; ", false},
      {false, "; ab=1; a=2; ", "a", "; ab=1; ", true},
      {false, "; a=1; ", "=1", "; a=1; ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.jar) + (c.merge ? " merge " : " delete ") + c.text);
    std::string jar = c.jar;
    bool changed = c.merge ? merge_pairs_into_jar(jar, c.text) : delete_names_from_jar(jar, c.text);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(jar, c.expected);
  }
}

// The text is wrapped so that it starts and ends with "; ". One trailing ';' or space is dropped
// so no separator is doubled, and text that is already framed is left as it is.
TEST(CookieJarTest, FramingAndLookup) {
  const std::pair<const char*, const char*> framed[] = {
      {"a=1", "; a=1; "}, {"a=1;", "; a=1; "},          {"; a=1; ", "; a=1; "},
      {"", "; "},         {"a=1; b=2", "; a=1; b=2; "}, {"a=1 ", "; a=1; "},
  };
  for (const auto& [text, jar] : framed) {
    SCOPED_TRACE(text);
    EXPECT_EQ(frame_jar_text(text), jar);
  }

  // The jar and its length go in, and the two-byte frame is stripped from each end.
  EXPECT_EQ(unframed_jar("; a=1; b=2; ", 12), "a=1; b=2");
  EXPECT_EQ(unframed_jar("; ", 2), "");
  EXPECT_EQ(unframed_jar("", 0), "");

  // Names must match whole and in case. The flag returns name=value instead of only the value, and
  // an empty name finds nothing.
  EXPECT_EQ(find_jar_cookie("; ab=1; a=2; ", "a", false), "2");
  EXPECT_EQ(find_jar_cookie("; ab=1; a=2; ", "a", true), "a=2");
  EXPECT_EQ(find_jar_cookie("; a=1; ", "A", false), "");
  EXPECT_EQ(find_jar_cookie("; a=1; ", "", true), "");
}

// join_live_cookies drops deleted entries and joins the rest with "; ", with no trailing ';'.
// find_response_cookie matches names in any case, returns a "deleted" value as written, and does
// not match a prefix.
TEST(ResponseCookieTest, JoinFindAndPairs) {
  const char* headers =
      "Set-Cookie: a=1; path=/\r\n"
      "Set-Cookie: x=deleted; path=/\r\n"
      "Set-Cookie: flag; secure\r\n"
      "set-cookie:Token=xyz\r\n";
  EXPECT_EQ(join_live_cookies(headers), "a=1; flag; Token=xyz");
  EXPECT_EQ(join_live_cookies(""), "");
  EXPECT_EQ(find_response_cookie(headers, "a"), "1");
  EXPECT_EQ(find_response_cookie(headers, "TOKEN"), "xyz");
  EXPECT_EQ(find_response_cookie(headers, "x"), "deleted");
  EXPECT_EQ(find_response_cookie(headers, "Tok"), "");
  EXPECT_EQ(find_response_cookie("", "a"), "");

  const char* store = "Set-Cookie: a=1;\r\nSet-Cookie: b=deleted;\r\nSet-Cookie: c= ;\r\nSet-Cookie: d=;\r\n";
  // With 0, deleted and empty cookies stay in the list but their values are blanked, and a value
  // of only a space counts as empty. With 1 they are left out.
  EXPECT_EQ(response_cookie_pairs(store, 0), (std::vector<CookiePair>{{"a", "1"}, {"b", ""}, {"c", ""}, {"d", ""}}));
  EXPECT_EQ(response_cookie_pairs(store, 1), (std::vector<CookiePair>{{"a", "1"}}));

  // Each part is split at its first '=', so "x=y" stays whole. Leading space before the name is
  // dropped, spaces around '=' stay in the name and the value, and parts without '=' are skipped.
  EXPECT_EQ(cookie_text_pairs(" a=1;b = 2;junk; c=x=y"),
            (std::vector<CookiePair>{{"a", "1"}, {"b ", " 2"}, {"c", "x=y"}}));
}

// The name has to start its line, so Content-Location does not match. The value is trimmed, and a
// header with no line end or no value gives an empty string.
TEST(LocationTest, FoundOnlyAsItsOwnHeader) {
  const std::pair<const char*, const char*> cases[] = {
      {"Location: /next\r\n", "/next"},
      {"location:   http://x/y  \r\n", "http://x/y"},
      {"Content-Location: /wrong\r\nLocation: /right\r\n", "/right"},
      {"Content-Location: /wrong\r\n", ""},
      {"Location: /cut", ""},
      {"Location:\r\n", ""},
      {"", ""},
  };
  for (const auto& [headers, location] : cases) {
    SCOPED_TRACE(headers);
    EXPECT_EQ(find_location(headers), location);
  }
}

// A missing scheme defaults to http. The scheme is lowercased but the host keeps its case, and the
// path defaults to "/". A port is used only when it is numeric and above 10, otherwise the
// scheme's default applies: 5 and 10 give 80, while 11 is kept.
TEST(SplitUrlTest, Parts) {
  struct Case {
    const char* url;
    UrlParts parts;
  };
  const Case cases[] = {
      {"http://example.com/a/b", {"http://", "example.com", 80, "/a/b"}},
      {"HTTPS://Example.com", {"https://", "Example.com", 443, "/"}},
      {"example.com:8080/x", {"http://", "example.com", 8080, "/x"}},
      {"http://h:5/", {"http://", "h", 80, "/"}},
      {"http://h:10/", {"http://", "h", 80, "/"}},
      {"http://h:11/", {"http://", "h", 11, "/"}},
      {"http://h:abc/", {"http://", "h", 80, "/"}},
      {"http://ab:8080", {"http://", "ab", 8080, "/"}},
      {"https://h:8443/p?q=1", {"https://", "h", 8443, "/p?q=1"}},
      {"h", {"http://", "h", 80, "/"}},
      // The port is looked for only in the last seven bytes before the path.
      {"http://h:99999999/x", {"http://", "h:99999999", 80, "/x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<UrlParts> parts = split_url(c.url);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(*parts, c.parts);
  }
  // An empty URL gives no parts.
  EXPECT_FALSE(split_url("").has_value());
}

// A location with http or https in any case passes through unchanged. A root path keeps the base
// scheme and host and writes the port out, using the default when the base has none. A
// scheme-relative location takes only the scheme, and any other location replaces the last path
// segment. A base without a scheme gets none added, and an empty location resolves to empty.
TEST(SplitUrlTest, ResolveLocation) {
  struct Case {
    const char* url;
    const char* location;
    const char* resolved;
  };
  const Case cases[] = {
      {"http://h:8080/a/b/page", "/x", "http://h:8080/x"},
      {"http://h/a", "/x", "http://h:80/x"},
      {"https://h/a", "/x", "https://h:443/x"},
      {"http://h/a", "HTTP://other/y", "HTTP://other/y"},
      {"http://h/a", "https://other/y", "https://other/y"},
      {"http://h:8080/a/b/page", "other", "http://h:8080/a/b/other"},
      {"https://h/dir/", "x?y=1", "https://h/dir/x?y=1"},
      {"http://h/a", "//cdn.example/z", "http://cdn.example/z"},
      {"http://h", "rel", "http://h/rel"},
      {"h", "rel", "h/rel"},
      {"http://h/a", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " + " + c.location);
    EXPECT_EQ(resolve_location(c.url, c.location), c.resolved);
  }
}

// A 100,000-byte host still splits, and the port after it is still found. A path segment that long
// is replaced when resolving. Header text with no final line end yields nothing, and all 5,000
// scanned entries reach the jar, the last one included.
TEST(CookieJarTest, HugeAndBrokenInput) {
  std::string host(100000, 'a');
  std::optional<UrlParts> parts = split_url("http://" + host + ":8080/x");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->host, host);
  EXPECT_EQ(parts->port, 8080);
  EXPECT_EQ(resolve_location("http://h/" + host, "y"), "http://h/y");
  EXPECT_EQ(resolve_location("http://h/d/", host), "http://h/d/" + host);

  std::string no_line_ends = "Set-Cookie: a=" + std::string(100000, 'v');
  EXPECT_TRUE(scan_set_cookie_entries(no_line_ends).empty());
  EXPECT_EQ(find_location("Location: " + host), "");
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "Set-Cookie: c" + std::to_string(i) + "=v\r\n";
  std::string jar(kEmptyJar);
  EXPECT_TRUE(merge_entries_into_jar(jar, scan_set_cookie_entries(many), 0));
  EXPECT_EQ(find_jar_cookie(jar, "c4999", true), "c4999=v");
}

}  // namespace
}  // namespace yz
