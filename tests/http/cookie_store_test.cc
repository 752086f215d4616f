/*
 * Checks CookieStore, which keeps cookies per host and path and returns the ones a URL may send.
 * Hosts match in any case, and scheme and port are ignored. A cookie set from a page applies to
 * that page's directory and everything below it, and results list longer paths first. Setting a
 * known name replaces its value in place, and an empty name is accepted when the value text
 * carries name=value, with attributes dropped. The last test writes and reads from four threads at
 * once and checks that every write landed.
 */
#include "http/cookie_store.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

TEST(CookieStoreTest, CookiesBelongToHostAndDirectory) {
  CookieStore store;
  EXPECT_TRUE(store.set_cookie("http://Example.com:8080/app/login.php", "sid", "1"));
  EXPECT_TRUE(store.set_cookie("http://example.com/", "lang", "zh"));
  EXPECT_TRUE(store.set_cookie("http://other.com/app/x", "sid", "2"));

  struct Case {
    const char* url;
    const char* cookies;
  };
  // "/application" does not fall under the "/app/" directory, and a subdomain does not match its
  // parent host.
  const Case cases[] = {
      {"http://example.com/app/page?x=1", "sid=1; lang=zh"},  // longer path first
      {"https://EXAMPLE.com:9/app/", "sid=1; lang=zh"},       // any scheme and port
      {"http://example.com/application", "lang=zh"},
      {"http://example.com/", "lang=zh"},
      {"example.com/app/deeper/x", "sid=1; lang=zh"},
      {"http://other.com/app/y", "sid=2"},
      {"http://sub.example.com/app/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(store.get_cookie(c.url), c.cookies);
  }
  EXPECT_EQ(store.get_cookie("http://example.com/app/", "lang"), "lang=zh");
  EXPECT_EQ(store.get_cookie("http://example.com/app/", "none"), "");
}

TEST(CookieStoreTest, SetReplacesInPlaceAndRejectsNameless) {
  CookieStore store;
  store.set_cookie("http://h/", "a", "1");
  store.set_cookie("http://h/", "b", "2");
  store.set_cookie("http://h/", "a", "3");
  EXPECT_EQ(store.get_cookie("http://h/"), "a=3; b=2");
  EXPECT_TRUE(store.set_cookie("http://h/", "", " c=4; path=/x"));
  EXPECT_EQ(store.get_cookie("http://h/", "c"), "c=4");
  EXPECT_FALSE(store.set_cookie("http://h/", "", "novalue"));
  EXPECT_FALSE(store.set_cookie("", "a", "1"));
  // A URL with no host cannot take a cookie.
  EXPECT_FALSE(store.set_cookie("http:///path", "a", "1"));
  store.clear();
  EXPECT_EQ(store.get_cookie("http://h/"), "");
}

TEST(CookieStoreTest, ConcurrentWritersAndReaders) {
  CookieStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i) {
        store.set_cookie("http://h/t" + std::to_string(t) + "/", "c" + std::to_string(i), "v");
        store.get_cookie("http://h/t" + std::to_string(t) + "/x");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    std::string cookies = store.get_cookie("http://h/t" + std::to_string(t) + "/");
    // Each value "v" holds no '=', so counting '=' counts the cookies: one for each of the 200
    // names.
    EXPECT_EQ(std::count(cookies.begin(), cookies.end(), '='), 200);
  }
}

}  // namespace
}  // namespace yz
