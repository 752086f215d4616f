/*
 * Checks how HttpRequest follows redirects and handles cookies along the way, against local
 * httplib servers on 127.0.0.1. HopServer builds a numbered redirect chain that sets one cookie
 * per hop and records the Cookie header of every request, so tests can count requests and see
 * which cookies travelled. The tests compare the request's own following in kJar and kProcessStore
 * cookie modes with the component's following in the default mode and with redirects off. They
 * also cover overlong URLs and Locations, relative, rooted and absolute Locations, and Set-Cookie
 * answers that change or delete cookies.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/cookie_store.h"
#include "http/http_request.h"
#include "tests/http/local_server.h"

namespace yz {
namespace {

using testing::LocalServer;

// /hop/N redirects to /hop/N+1 while N < last; /hop/last answers "end".
// Every request's Cookie header is recorded.
class HopServer {
 public:
  explicit HopServer(int last) : last_(last) {
    local_.server().Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      // matches[1] is the digit group captured by the route pattern, so n is the hop number in the
      // path.
      int n = std::stoi(req.matches[1]);
      // Recording comes before the branch, so the final "end" request is counted too; requests()
      // is therefore the number of requests the server saw.
      record(req);
      if (n < last_) {
        res.status = 302;
        res.set_header("Location", "/hop/" + std::to_string(n + 1));
        // Each hop sets a cookie named after itself, so a request to /hop/n should carry hop0 to
        // hop(n-1); for example /hop/2 carries "hop0=1; hop1=1".
        res.set_header("Set-Cookie", "hop" + std::to_string(n) + "=1; path=/");
      } else {
        res.set_content("end", "text/plain");
      }
    });
  }
  bool start() { return local_.start(); }
  std::string url(std::string_view path) const { return local_.url(path); }
  int requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(cookies_.size());
  }
  std::string cookie_of(size_t request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An index past the recorded requests gives a marker text instead of failing, so a short chain
    // shows up as a readable mismatch.
    return request < cookies_.size() ? cookies_[request] : "<no request>";
  }

 private:
  void record(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.push_back(req.has_header("Cookie") ? req.get_header_value("Cookie") : "<none>");
  }
  int last_;
  std::mutex mutex_;
  std::vector<std::string> cookies_;
  // Declared last, so it is destroyed first, before the mutex and vector that its handler uses.
  LocalServer local_;
};

TEST(RedirectTest, OwnFollowingStopsAfterTwentyHops) {
  // With last 21, hops 0 to 20 redirect; reaching "end" would take 21 redirects, one more than are
  // followed.
  HopServer server(21);
  ASSERT_TRUE(server.start());
  HttpRequest request;
  request.set_cookie_mode(CookieMode::kJar);
  request.open("GET", server.url("/hop/0"));
  request.send();
  // /hop/0 and 20 hops; the Location to /hop/21 is not followed.
  EXPECT_EQ(server.requests(), 21);
  EXPECT_EQ(request.status(), 302);
  EXPECT_EQ(request.redirect_count(), 0);
  // The request stops on the last fetched URL and keeps the unfollowed 302 as its response.
  EXPECT_EQ(request.url(), server.url("/hop/20"));
  EXPECT_EQ(request.redirect_location(), "/hop/21");
  // Every hop carried the cookies of the hops before it.
  EXPECT_EQ(server.cookie_of(0), "<none>");
  EXPECT_EQ(server.cookie_of(2), "hop0=1; hop1=1");
  EXPECT_EQ(request.jar_cookie("hop19", true), "hop19=1");
}

TEST(RedirectTest, ChainOfTwentyEndsAtItsTarget) {
  // With last 20, exactly 20 redirects reach the target; together with the test above this pins
  // the limit at 20.
  HopServer server(20);
  ASSERT_TRUE(server.start());
  HttpRequest request;
  request.set_cookie_mode(CookieMode::kProcessStore);
  request.open("GET", server.url("/hop/0"));
  request.send();
  EXPECT_EQ(server.requests(), 21);
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_text(), "end");
  EXPECT_EQ(request.redirect_count(), 0);
  // Mode 2 keeps them in the process store under the hop URLs' directory.
  EXPECT_EQ(server.cookie_of(2), "hop0=1; hop1=1");
  // The cookies were set with path=/, so any URL under /hop/ finds them in the store.
  EXPECT_NE(CookieStore::process().get_cookie(server.url("/hop/x"), "hop19"), "");
}

TEST(RedirectTest, LoopsAndTheComponentsOwnFollowing) {
  LocalServer local;
  std::atomic<int> loops{0};
  local.server().Get("/loop", [&loops](const httplib::Request&, httplib::Response& res) {
    ++loops;
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  local.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/target");
  });
  local.server().Get("/target",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("target", "text/plain"); });
  ASSERT_TRUE(local.start());

  HttpRequest own;
  own.set_cookie_mode(CookieMode::kJar);
  own.open("GET", local.url("/loop"));
  own.send();
  // One request plus 20 followed redirects, the same limit as the hop chain, ending on the loop's
  // own 302.
  EXPECT_EQ(loops.load(), 21);
  EXPECT_EQ(own.status(), 302);
  EXPECT_EQ(own.redirect_count(), 0);

  // Cookie mode 0: the component follows by itself and gives up on a loop.
  loops = 0;
  HttpRequest plain;
  plain.open("GET", local.url("/loop"));
  plain.send();
  // When the component gives up on the loop, no status is kept; the loop count is only bounded,
  // not pinned to an exact limit.
  EXPECT_EQ(plain.status(), 0);
  EXPECT_GT(loops.load(), 1);
  EXPECT_LE(loops.load(), 11);

  // The same request object is reused after the failed loop, so open() must clear what that send
  // left behind.
  plain.open("GET", local.url("/moved"));
  plain.send();
  EXPECT_EQ(plain.status(), 200);
  EXPECT_EQ(plain.response_text(), "target");

  // Redirects off: the 302 itself is the response.
  plain.set_follow_redirects(0);
  plain.open("GET", local.url("/moved"));
  plain.send();
  EXPECT_EQ(plain.status(), 302);
  EXPECT_EQ(plain.redirect_location(), "/target");
  // With argument 1 the Location comes back resolved against the request URL; without it, as the
  // server sent it.
  EXPECT_EQ(plain.redirect_location(1), local.url("/target"));
  EXPECT_EQ(plain.redirect_count(), 0);
}

TEST(RedirectTest, HugeUrlsAndLocations) {
  LocalServer local;
  std::atomic<int> requests{0};
  // A 100 KB path is longer than the server accepts as a request target, so the handler never runs
  // and the 414 comes from the server itself.
  const std::string huge(100 * 1024, 'x');
  const std::string long_location(50 * 1024, 'y');  // no scheme, no "/"
  local.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.status = 302;
    res.set_header("Location", long_location);
  });
  ASSERT_TRUE(local.start());
  HttpRequest request;
  request.set_cookie_mode(CookieMode::kJar);
  request.open("GET", local.url("/start/") + huge);
  request.send();
  // The server refuses a target that long; its answer has no Location.
  EXPECT_EQ(requests.load(), 0);
  EXPECT_EQ(request.status(), 414);
  EXPECT_EQ(request.redirect_count(), 0);

  // The Location replaces the last segment; the server refuses that URL too.
  request.open("GET", local.url("/start"));
  request.send();
  EXPECT_EQ(requests.load(), 1);
  EXPECT_EQ(request.status(), 414);
  // EXPECT_TRUE with the size streamed keeps a failure from printing the 50 KB URL.
  EXPECT_TRUE(request.url() == local.url("/") + long_location) << request.url().size();
  EXPECT_EQ(request.redirect_count(), 0);
}

TEST(RedirectTest, RelativeAndAbsoluteLocations) {
  LocalServer local;
  std::mutex mutex;
  std::vector<std::string> paths;
  local.server().Get(R"(/dir/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      paths.push_back(req.path);
    }
    if (req.path == "/dir/start") {
      res.status = 301;
      res.set_header("Location", "next");  // replaces the last segment
    } else if (req.path == "/dir/next") {
      res.status = 303;
      // The port is read inside the handler, which runs only after start() has bound it.
      res.set_header("Location", "http://127.0.0.1:" + std::to_string(local.port()) + "/dir/abs");
    } else if (req.path == "/dir/abs") {
      res.status = 307;
      res.set_header("Location", "/dir/rooted");
    } else {
      res.set_content("done", "text/plain");
    }
  });
  ASSERT_TRUE(local.start());
  HttpRequest request;
  request.set_cookie_mode(CookieMode::kJar);
  request.open("GET", local.url("/dir/start"));
  request.send();
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_text(), "done");
  // A 301, a 303 and a 307 are each followed once, in order, and each Location form resolves as
  // its comment says.
  EXPECT_EQ(paths, (std::vector<std::string>{"/dir/start", "/dir/next", "/dir/abs", "/dir/rooted"}));
  EXPECT_EQ(request.url(), local.url("/dir/rooted"));
}

TEST(RedirectTest, SetCookieHeadersIntoTheJar) {
  LocalServer local;
  std::string last_cookie;
  std::mutex mutex;
  local.server().Get(R"(/c/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      last_cookie = req.has_header("Cookie") ? req.get_header_value("Cookie") : "<none>";
    }
    const std::string step = req.matches[1];
    if (step == "set") {
      res.set_header("Set-Cookie", "a=1; path=/; HttpOnly");
      // Several Set-Cookie headers in one answer must each reach the jar.
      res.set_header("Set-Cookie", "b=2");  // no attributes
      res.set_header("Set-Cookie", "c=3; Max-Age=60");
    } else if (step == "change") {
      res.set_header("Set-Cookie", "a=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT");
      res.set_header("Set-Cookie", "b=; path=/");
      res.set_header("Set-Cookie", "c=30");
      res.set_header("Set-Cookie", "z=DELETED; path=/");
    }
    res.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(local.start());

  // skip_deleted is passed to send(); the expectations below show that with 1 the jar keeps a and
  // b despite the server expiring a and emptying b, and with 0 a is removed and b kept empty.
  for (int skip_deleted : {0, 1}) {
    SCOPED_TRACE(skip_deleted);
    HttpRequest request;
    request.set_cookie_mode(CookieMode::kJar);
    request.open("GET", local.url("/c/set"));
    request.send(std::nullopt, skip_deleted);
    // The jar text is wrapped in "; " separators at both ends, while response_cookies() joins the
    // answer's cookies without them.
    EXPECT_EQ(request.cookie_jar(), "; a=1; b=2; c=3; ");
    EXPECT_EQ(request.response_cookies(), "a=1; b=2; c=3");
    // The lookup by "B" finds the cookie b, so names are matched without regard to letter case.
    EXPECT_EQ(request.response_cookie("B"), "2");

    request.open("GET", local.url("/c/change"));
    request.send(std::nullopt, skip_deleted);
    EXPECT_EQ(last_cookie, "a=1; b=2; c=3");
    // In both modes the expired a and the z whose value is DELETED are left out of the answer's
    // cookie list.
    EXPECT_EQ(request.response_cookies(), "b=; c=30");
    if (skip_deleted == 1) {
      EXPECT_EQ(request.cookie_jar(), "; a=1; b=2; c=30; ");
    } else {
      EXPECT_EQ(request.cookie_jar(), "; b=; c=30; ");
    }
    request.open("GET", local.url("/c/show"));
    request.send();
    // The next request sends what the jar held after /c/change, so the two modes send different
    // cookies.
    EXPECT_EQ(last_cookie, skip_deleted == 1 ? "a=1; b=2; c=30" : "b=; c=30");
  }

  // Mode 2: the same answers kept in the process store for the URL.
  HttpRequest stored;
  stored.set_cookie_mode(CookieMode::kProcessStore);
  stored.open("GET", local.url("/c/set"));
  stored.send();
  stored.open("GET", local.url("/c/change"));
  stored.send();
  EXPECT_EQ(last_cookie, "a=1; b=2; c=3");
  // In the process store the expired cookie a reads back as a name with an empty value.
  EXPECT_EQ(CookieStore::process().get_cookie(local.url("/c/"), "a"), "a=");
  EXPECT_EQ(CookieStore::process().get_cookie(local.url("/c/"), "c"), "c=30");
  stored.set_header("Cookie", "extra=1");  // mode 2 routes it into the store
  EXPECT_EQ(CookieStore::process().get_cookie(local.url("/c/"), "extra"), "extra=1");
}

}  // namespace
}  // namespace yz
