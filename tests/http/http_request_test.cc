/*
 * Drives HttpRequest against local servers to pin down what goes out on the wire and what the
 * object reports back. A request is opened, given headers, cookies, timeouts, proxy or certificate
 * settings, then sent, after which the status, headers and body are read. A failed exchange leaves
 * status 0 and empty response text. EchoServer and Seen record what the server received, and raw
 * socket servers cover request targets and bodies that stall. The HTTPS cases need cpp-httplib
 * built with OpenSSL and are skipped otherwise.
 */
#include "http/http_request.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "http/page_fetch.h"
#include "tests/http/local_server.h"
#include "tests/http/raw_socket_server.h"
#include "text/code_page.h"

namespace yz {
namespace {

using testing::LocalServer;

// What the server saw of the last request.
struct Seen {
  // Held by the recorders that write the fields and by has and header, because handlers run on the
  // server's threads.
  std::mutex mutex;
  std::string method;
  std::string body;
  httplib::Headers headers;

  // httplib::Headers compares names without regard to case, so lookups such as "x-requested-with"
  // find the header however it was spelled.
  bool has(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    return headers.count(name) > 0;
  }
  std::string header(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = headers.find(name);
    return it == headers.end() ? "<none>" : it->second;
  }
};

// A server whose /echo records the request and answers "ok".
class EchoServer {
 public:
  // The error handler records too, so a request that no route accepts is still seen.
  EchoServer() {
    local_.server().set_error_handler([this](const httplib::Request& req, httplib::Response&) { record(req); });
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("ok", "text/plain");
    };
    local_.server().Get("/echo", echo);
    local_.server().Post("/echo", echo);
    local_.server().Put("/echo", echo);
  }
  bool start() { return local_.start(); }
  std::string url(std::string_view path) const { return local_.url(path); }
  Seen seen;

 private:
  // The whole request is copied, so each request replaces everything the previous one left.
  void record(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.method = req.method;
    seen.body = req.body;
    seen.headers = req.headers;
  }
  LocalServer local_;
};

// A fixed User-Agent and Accept-Language are always sent. The form Content-Type goes with POST and
// whenever a body is passed, even an empty one, but not with a bare GET.
TEST(HttpRequestTest, DefaultHeadersAsTheServerReceivesThem) {
  EchoServer server;
  ASSERT_TRUE(server.start());
  struct Case {
    std::optional<std::string_view> method;
    std::optional<std::string_view> body;
    const char* received_method;
    bool content_type;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "GET", false},
      {"GET", "", "GET", true},  // a body given, even empty, asks for it
      {"POST", std::nullopt, "POST", true},
      {"POST", "q=1&from=zh", "POST", true},
      {"PUT", "x", "PUT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method.value_or("<none>")) + " " + std::string(c.body.value_or("<none>")));
    HttpRequest request;
    // With no method, open sends GET.
    request.open(c.method, server.url("/echo"));
    request.send(c.body);
    ASSERT_EQ(request.status(), 200);
    EXPECT_EQ(request.response_text(), "ok");
    EXPECT_EQ(server.seen.method, c.received_method);
    EXPECT_EQ(server.seen.header("User-Agent"), kDefaultUserAgent);
    EXPECT_EQ(server.seen.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(server.seen.has("Content-Type"), c.content_type);
    if (c.content_type) {
      EXPECT_EQ(server.seen.header("Content-Type"), "application/x-www-form-urlencoded");
    }
    // A missing body arrives at the server as an empty one.
    EXPECT_EQ(server.seen.body, c.body.value_or(""));
    EXPECT_FALSE(server.seen.has("Accept"));
    EXPECT_FALSE(server.seen.has("Referer"));
    EXPECT_FALSE(server.seen.has("Cookie"));
  }
}

// A header the caller sets replaces the default of the same name, matched in any case, but only
// for that send: the next open brings the defaults back.
TEST(HttpRequestTest, CallerHeadersLastOneRequestAndAutoHeadersOff) {
  EchoServer server;
  ASSERT_TRUE(server.start());
  HttpRequest request;
  request.open("post", server.url("/echo"));
  EXPECT_EQ(request.is_post(), 1);  // any case counts as POST
  request.open("POST", server.url("/echo"));
  request.set_user_agent("mine/1.0");
  request.set_header("content-type", "text/plain");
  request.send("x");
  EXPECT_EQ(server.seen.header("User-Agent"), "mine/1.0");
  EXPECT_EQ(server.seen.header("Content-Type"), "text/plain");

  request.open("GET", server.url("/echo"));
  EXPECT_EQ(request.is_post(), 0);
  request.send();
  EXPECT_EQ(server.seen.header("User-Agent"), kDefaultUserAgent);
  EXPECT_FALSE(server.seen.has("Content-Type"));

  // With auto headers off, open no longer sets the POST flag and send adds none of the default
  // headers. The body still goes out.
  request.set_auto_headers(0);
  request.open("POST", server.url("/echo"));
  EXPECT_EQ(request.is_post(), 0);  // left as the last open with auto headers set it
  request.send("body");
  ASSERT_EQ(request.status(), 200);
  EXPECT_FALSE(server.seen.has("User-Agent"));
  EXPECT_FALSE(server.seen.has("Accept-Language"));
  EXPECT_FALSE(server.seen.has("Content-Type"));
  EXPECT_EQ(server.seen.body, "body");
}

// set_referer sends the request's own URL, set_client_ip writes the address under four header
// names, and set_header_zero writes "0". A value containing CR LF and a header with an empty name
// are both left out, and the request still succeeds.
TEST(HttpRequestTest, HeaderOperations) {
  EchoServer server;
  ASSERT_TRUE(server.start());
  HttpRequest request;
  request.open(std::nullopt, server.url("/echo"));
  request.set_referer();
  request.set_accept();
  request.mark_ajax();
  request.set_client_ip("10.1.2.3");
  request.set_header_zero("X-Zero");
  request.set_cookies("a=1; b=2");  // mode 0: a plain Cookie header
  request.set_header("X-Evil", "1\r\nInjected: yes");
  request.set_header("", "ignored");
  request.send();
  ASSERT_EQ(request.status(), 200);
  EXPECT_EQ(server.seen.header("Referer"), server.url("/echo"));
  EXPECT_EQ(server.seen.header("Accept"), "*/*");
  EXPECT_EQ(server.seen.header("x-requested-with"), "XMLHttpRequest");
  for (const char* name : {"X-Forwarded-For", "CLIENT_IP", "VIA", "REMOTE_ADDR"}) {
    EXPECT_EQ(server.seen.header(name), "10.1.2.3") << name;
  }
  EXPECT_EQ(server.seen.header("X-Zero"), "0");
  EXPECT_EQ(server.seen.header("Cookie"), "a=1; b=2");
  EXPECT_FALSE(server.seen.has("X-Evil"));
  EXPECT_FALSE(server.seen.has("Injected"));
}

TEST(HttpRequestTest, SchemeIsSuppliedOnlyWhenMissing) {
  const std::pair<const char*, const char*> cases[] = {
      {"example.com/x", "http://example.com/x"},
      {"HTTP://Example.com/x", "HTTP://Example.com/x"},
      {"hTtPs://h/", "hTtPs://h/"},
      {"abc", "http://abc"},
      {"http:/x", "http://http:/x"},  // shorter than 8 bytes
      {"ftp://h/x", "http://ftp://h/x"},
      {"", "http://"},
  };
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    HttpRequest request;
    request.open("GET", given);
    EXPECT_EQ(request.url(), stored);
  }

  EchoServer server;
  ASSERT_TRUE(server.start());
  HttpRequest request;
  std::string without_scheme = server.url("/echo").substr(7);
  request.open(std::nullopt, without_scheme);
  request.send();
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.url(), "http://" + without_scheme);
}

// The request line's target as the server read it, for a URL sent both by
// HttpRequest and by fetch_page.
TEST(HttpRequestTest, UrlsGoOutEncodedAsFetchPageSendsThem) {
  testing::RawSocketServer server([](testing::RawSocketServer&, testing::SocketHandle connection, const std::string&) {
    testing::RawSocketServer::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  ASSERT_NE(server.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // The target is read between the first and second spaces of the request line the server saw.
  auto target_of = [&server] {
    const std::string head = server.last_head();
    const std::size_t start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
  };
  // Spaces, tabs and GBK bytes are sent percent-encoded as UTF-8, escapes already present are kept
  // as they are, and a fragment is not sent.
  const struct {
    std::string path;  // GBK, as the caller writes it
    std::string target;
  } cases[] = {
      {"/a b?q=x y", "/a%20b?q=x%20y"},
      {"/" + utf8_to_gbk("中文") + "?q=" + utf8_to_gbk("砚舟"), "/%E4%B8%AD%E6%96%87?q=%E7%A0%9A%E8%88%9F"},
      {"/tab\there", "/tab%09here"},
      {"/kept%20as%E4%B8%AD?a=1&b=%2F", "/kept%20as%E4%B8%AD?a=1&b=%2F"},  // already encoded
      {"/x#fragment", "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    HttpRequest request;
    request.open("GET", base + c.path);
    request.send();
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(target_of(), c.target);
    EXPECT_EQ(request.url(), base + c.path);  // the object keeps the URL as given

    PageFetchArguments arguments;
    // fetch_page has to put the same target on the wire as HttpRequest does.
    EXPECT_EQ(fetch_page(base + c.path, arguments), "ok");
    EXPECT_EQ(target_of(), c.target);
  }
}

TEST(HttpRequestTest, UrlsThatCannotBeSplitLeaveStatusZero) {
  // A host with a space, a port above 65535 and an unclosed IPv6 bracket all make the URL
  // impossible to split, so no exchange takes place and the status stays 0.
  for (const char* url : {"http://bad host/", "http://127.0.0.1:99999/", "http://[::1/"}) {
    SCOPED_TRACE(url);
    HttpRequest request;
    request.open("GET", url);
    request.send();
    EXPECT_EQ(request.status(), 0);
  }
}

TEST(HttpRequestTest, FailedExchangesLeaveStatusZero) {
  HttpRequest refused;
  // Nothing listens on closed_port, so the connection is refused.
  refused.open("POST", "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/x");
  refused.send("q=1");
  EXPECT_EQ(refused.status(), 0);
  EXPECT_EQ(refused.response_text(), "");
  EXPECT_EQ(refused.all_response_headers(), "");

  // A server that accepts the request and never answers.
  std::mutex mutex;
  // The handler waits up to 10 seconds on this condition. Releasing it once send has returned lets
  // the server thread finish before LocalServer shuts down.
  std::condition_variable released_cv;
  bool released = false;
  LocalServer silent;
  silent.server().Get("/hang", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    released_cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    res.set_content("late", "text/plain");
  });
  ASSERT_TRUE(silent.start());
  HttpRequest request;
  // Only the last of the four limits is short. A wait between 400 ms and 5 s shows that this
  // limit, not the 2,000 ms ones, ended the send.
  request.set_timeouts(std::nullopt, 2000, 2000, 400);
  auto start = std::chrono::steady_clock::now();
  request.open("GET", silent.url("/hang"));
  request.send();
  auto waited = std::chrono::steady_clock::now() - start;
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  released_cv.notify_all();
  EXPECT_EQ(request.status(), 0);
  EXPECT_EQ(request.response_body(), "");
  EXPECT_GE(waited, std::chrono::milliseconds(400));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// The server promises 100 bytes, sends 4 and then holds the connection open. The 500 ms receive
// limit counts from the last byte, so the send ends between 500 and 1500 ms with status 0 rather
// than returning a short body.
TEST(HttpRequestTest, BodyThatStallsEndsWhenTheReceiveLimitHasPassedSinceTheLastByte) {
  testing::RawSocketServer server(
      [](testing::RawSocketServer& self, testing::SocketHandle connection, const std::string&) {
        testing::RawSocketServer::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        // The connection is kept open until the server stops or 20 seconds pass, so the client's
        // limit is what ends the exchange.
        self.wait_for_stop(std::chrono::seconds(20));
      });
  HttpRequest request;
  request.set_timeouts(std::nullopt, 2000, 2000, 500);
  const auto start = std::chrono::steady_clock::now();
  request.open("GET", "http://127.0.0.1:" + std::to_string(server.port()) + "/");
  request.send();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(request.status(), 0);  // a broken body is a failed exchange
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

// response_text converts the body from UTF-8 to GBK whatever charset is declared, while
// response_text_raw uses the charset named in Content-Type. response_body returns the bytes
// untouched, response_body_text stops at the first zero byte, and response_stream wraps the same
// bytes.
TEST(HttpRequestTest, BodiesAndTheirDecoding) {
  LocalServer local;
  // Only the mutex and the body of Seen are used here.
  Seen seen;
  local.server().Get(R"(/body/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string which = req.matches[1];
    if (which == "utf8") res.set_content("\xe4\xb8\xad\xe6\x96\x87", "text/plain; charset=utf-8");
    if (which == "gbk") res.set_content("\xd6\xd0\xce\xc4", "text/html; charset=GBK");
    if (which == "binary") res.set_content(std::string("a\0b\xff", 4), "application/octet-stream");
    if (which == "empty") res.set_content("", "text/plain");
  });
  local.server().Post("/store", [&seen](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.body = req.body;
    res.set_content("stored", "text/plain");
  });
  ASSERT_TRUE(local.start());

  HttpRequest request;
  request.open("GET", local.url("/body/utf8"));
  request.send();
  EXPECT_EQ(request.response_text(), "\xd6\xd0\xce\xc4");  // 中文 in GBK
  EXPECT_EQ(request.response_text_raw(), "\xd6\xd0\xce\xc4");
  EXPECT_EQ(request.status_text(), "OK");
  EXPECT_EQ(request.response_header("content-type"), "text/plain; charset=utf-8");

  request.open("GET", local.url("/body/gbk"));
  request.send();
  EXPECT_EQ(request.response_body(), "\xd6\xd0\xce\xc4");
  EXPECT_EQ(request.response_text_raw(), "\xd6\xd0\xce\xc4");  // its declared charset
  std::string not_utf8 = request.response_text();              // read as UTF-8 regardless
  EXPECT_NE(not_utf8, "\xd6\xd0\xce\xc4");
  EXPECT_NE(not_utf8.find('?'), std::string::npos);

  request.open("GET", local.url("/body/binary"));
  request.send();
  EXPECT_EQ(request.response_body(), std::string("a\0b\xff", 4));
  EXPECT_EQ(request.response_body_text(), "a");
  EXPECT_EQ(request.response_stream(), ComponentVariant::of_bytes(std::string("a\0b\xff", 4)));

  request.open("GET", local.url("/body/empty"));
  request.send();
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_text(), "");

  // A text body goes out as UTF-8 and ends at its first zero; bytes go as they are.
  request.open("POST", local.url("/store"));
  request.send(std::string_view("\xd6\xd0\xce\xc4\0tail", 9));
  EXPECT_EQ(seen.body, "\xe4\xb8\xad\xe6\x96\x87");
  request.open("POST", local.url("/store"));
  request.send_bytes(std::string_view("\xd6\xd0\0\xff", 4));
  EXPECT_EQ(seen.body, std::string("\xd6\xd0\0\xff", 4));
}

// Certificate errors are not ignored by default, and redirects are followed. The no-argument call
// stores 0x3300 and 0 clears it. Passing text sets the option from that text, and an unknown
// option number stores the text and returns it on the next read.
TEST(HttpRequestTest, ModesOptionsAndCertificateDefault) {
  HttpRequest request;
  EXPECT_EQ(request.option(kOptionIgnoreCertificateErrors).integer, 0);  // verified by default
  EXPECT_EQ(request.option(kOptionFollowRedirects).integer, 1);
  request.set_ignore_certificate_errors();
  EXPECT_EQ(request.option(kOptionIgnoreCertificateErrors).integer, 0x3300);
  request.set_ignore_certificate_errors(0);
  EXPECT_EQ(request.option(kOptionIgnoreCertificateErrors).integer, 0);
  EXPECT_EQ(request.option(kOptionIgnoreCertificateErrors, std::nullopt, "256").integer, 256);
  EXPECT_EQ(request.option(99, std::nullopt, "kept"), ComponentVariant::of_text("kept"));
  EXPECT_EQ(request.option(99), ComponentVariant::of_text("kept"));

  // Jar mode turns off the component's own redirect following. A mode out of range falls back to
  // none and turns following back on, while -1 leaves following off.
  request.set_cookie_mode();
  EXPECT_EQ(request.cookie_mode(), CookieMode::kJar);
  EXPECT_EQ(request.option(kOptionFollowRedirects).integer, 0);
  request.set_cookie_mode(5);
  EXPECT_EQ(request.cookie_mode(), CookieMode::kNone);
  EXPECT_EQ(request.option(kOptionFollowRedirects).integer, 1);
  request.set_follow_redirects(0);
  request.set_cookie_mode(-1);
  EXPECT_EQ(request.option(kOptionFollowRedirects).integer, 0);

  // Copies share the component; reset gives a fresh one and the defaults.
  request.set_cookie_mode(CookieMode::kJar);
  request.merge_cookies("a=1");
  request.open("GET", "h/x");
  // The copy shares the same component handle. reset gives this object a new handle, the default
  // modes and an empty jar of two bytes ("; "), but keeps the URL given to the last open.
  HttpRequest copy = request;
  EXPECT_EQ(request.component_query(), 2);
  EXPECT_EQ(copy.component_handle(), request.component_handle());
  EXPECT_EQ(copy.cookie_jar(), "; a=1; ");
  request.reset();
  EXPECT_NE(copy.component_handle(), request.component_handle());
  EXPECT_EQ(request.url(), "http://h/x");
  EXPECT_EQ(request.cookie_mode(), CookieMode::kNone);
  EXPECT_EQ(request.follow_redirects(), 1);
  EXPECT_EQ(request.cookie_jar(), "; ");
  EXPECT_EQ(request.cookie_jar_length(), 2);
}

// Outside jar mode, jar_text gives an empty string and merge_cookies gives false, and the jar
// stays at its empty frame. In jar mode, jar_text with an argument stores the framed text and
// returns it, and without one it lists the cookies in jar order. delete_cookies returns false when
// nothing was removed, and an emptied jar keeps its two-byte frame.
TEST(HttpRequestTest, JarOperationsOnlyInModeOne) {
  HttpRequest request;
  EXPECT_EQ(request.jar_text("a=1"), "");
  EXPECT_FALSE(request.merge_cookies("a=1"));
  EXPECT_EQ(request.cookie_jar(), "; ");
  request.set_cookie_mode(CookieMode::kJar);
  EXPECT_EQ(request.jar_text("a=1;"), "a=1;");
  EXPECT_EQ(request.cookie_jar(), "; a=1; ");
  EXPECT_TRUE(request.merge_cookies("ab=1; a=2"));
  EXPECT_EQ(request.jar_text(), "a=2; ab=1");
  EXPECT_EQ(request.jar_cookie("a"), "2");
  EXPECT_EQ(request.jar_cookie("a", true), "a=2");
  EXPECT_TRUE(request.delete_cookies("a=2; ab"));
  EXPECT_FALSE(request.delete_cookies("a"));
  EXPECT_EQ(request.jar_text(), "");
  EXPECT_EQ(request.cookie_jar_length(), 2);
}

// An absolute target marks a proxied request, which gets 407 until Proxy-Authorization arrives.
// Any other request gets 401 until the expected Basic credentials arrive.
TEST(HttpRequestTest, ProxyAndCredentialsAnswerChallenges) {
  // One local server plays the proxy (it sees absolute targets) and the
  // site that wants a login.
  LocalServer local;
  std::mutex mutex;
  std::string proxied_target;
  local.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.target.starts_with("http://")) {
      if (!req.has_header("Proxy-Authorization")) {
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      proxied_target = req.target + " " + req.get_header_value("Proxy-Authorization");
      res.set_content("via proxy", "text/plain");
      return;
    }
    if (req.get_header_value("Authorization") != "Basic dTpw") {  // u:p
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"site\"");
      return;
    }
    res.set_content("logged in", "text/plain");
  });
  ASSERT_TRUE(local.start());

  HttpRequest request;
  request.open("GET", local.url("/private"));
  request.send();
  // Without credentials, the site's 401 comes back as the status.
  EXPECT_EQ(request.status(), 401);
  request.set_credentials("u", "p", kCredentialsForServer);
  request.open("GET", local.url("/private"));
  request.send();
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_text(), "logged in");

  // The target's port is closed: only the proxy can answer.
  std::string target = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/x";
  HttpRequest proxied;
  // The proxy receives the full target URL and, after its 407, the proxy credentials. An empty
  // address turns the proxy off, so with the target's port closed the next send fails.
  proxied.set_proxy(local.base(), "pu", "pp");
  proxied.open("GET", target);
  proxied.send();
  EXPECT_EQ(proxied.status(), 200);
  EXPECT_EQ(proxied.response_text(), "via proxy");
  EXPECT_EQ(proxied_target, target + " Basic cHU6cHA=");  // pu:pp
  proxied.set_proxy("");
  proxied.open("GET", target);
  proxied.send();
  EXPECT_EQ(proxied.status(), 0);
}

// The HTTPS servers below are cpp-httplib's, which speaks TLS only through
// OpenSSL: a Windows build (libcurl over Schannel, no OpenSSL) has none.
constexpr char kNoHttpsServer[] = "no HTTPS test server: cpp-httplib is built without OpenSSL";

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
// The test certificates are looked up under the source tree, so the working directory does not
// matter.
std::string testdata(const char* name) { return std::string(YZ_SOURCE_DIR) + "/tests/http/testdata/" + name; }

// The server uses the test certificate and key. When client_ca is given, it also requires a client
// certificate signed by that file's authority. Only /secure is routed here, and callers add any
// other routes.
std::unique_ptr<httplib::SSLServer> tls_server(const char* client_ca = nullptr) {
  std::string ca = client_ca ? testdata(client_ca) : "";
  auto server = std::make_unique<httplib::SSLServer>(
      testdata("server_cert.pem").c_str(), testdata("server_key.pem").c_str(), client_ca ? ca.c_str() : nullptr);
  server->Get("/secure",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  return server;
}
#endif

// The server's certificate is self-signed, so a default request fails the check with status 0.
// Only the full ignore set lets the request through.
TEST(HttpRequestTest, CertificatesAreCheckedUnlessTheCallerOptsOut) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  GTEST_SKIP() << kNoHttpsServer;
#else
  LocalServer local(tls_server());  // a self-signed certificate
  ASSERT_TRUE(local.start());
  HttpRequest request;
  request.open("GET", local.url("/secure"));
  request.send();
  EXPECT_EQ(request.status(), 0);
  EXPECT_EQ(request.response_text(), "");

  // An invalid date alone cannot excuse an unknown authority.
  request.option(kOptionIgnoreCertificateErrors, kIgnoreInvalidDate);
  request.open("GET", local.url("/secure"));
  request.send();
  EXPECT_EQ(request.status(), 0);

  request.set_ignore_certificate_errors();
  request.open("GET", local.url("/secure"));
  request.send();
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_text(), "secret");
#endif
}

// A redirect from HTTPS to plain HTTP is not followed in either cookie mode: the 302 stays as the
// status, redirect_location exposes its Location, and the plain server never sees a request.
TEST(HttpRequestTest, RedirectsFromHttpsNeverLeadToPlainHttp) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  GTEST_SKIP() << kNoHttpsServer;
#else
  LocalServer plain;
  // The count is atomic because the plain server's thread writes it and the test thread reads it.
  std::atomic<int> plain_requests{0};
  plain.server().Get("/landing", [&](const httplib::Request&, httplib::Response& res) {
    ++plain_requests;
    res.set_content("plain", "text/plain");
  });
  ASSERT_TRUE(plain.start());
  LocalServer secure(tls_server());
  secure.server().Get("/down", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", plain.url("/landing"));
  });
  secure.server().Get("/across", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/secure");
  });
  ASSERT_TRUE(secure.start());

  // The component's own following (no cookie keeper) and the object's own
  // (a jar, hop by hop) both stop at the redirect and keep it as the answer.
  for (CookieMode mode : {CookieMode::kNone, CookieMode::kJar}) {
    SCOPED_TRACE(static_cast<int>(mode));
    HttpRequest request;
    request.set_ignore_certificate_errors();
    request.set_cookie_mode(mode);
    request.open("GET", secure.url("/down"));
    request.send();
    EXPECT_EQ(plain_requests.load(), 0);
    EXPECT_EQ(request.status(), 302);
    EXPECT_EQ(request.redirect_location(), plain.url("/landing"));
    // Nothing was followed, so url() still gives the address that was opened.
    EXPECT_EQ(request.url(), secure.url("/down"));

    // HTTPS to HTTPS is followed.
    request.open("GET", secure.url("/across"));
    request.send();
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.response_text(), "secret");
  }
#endif
}

// The server demands a client certificate, so without one the handshake fails and the status is 0.
// After set_client_certificate, the same request goes through.
TEST(HttpRequestTest, ClientCertificate) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  GTEST_SKIP() << kNoHttpsServer;
#else
  LocalServer local(tls_server("client_cert.pem"));
  ASSERT_TRUE(local.start());
  HttpRequest request;
  request.set_ignore_certificate_errors();
  request.open("GET", local.url("/secure"));
  request.send();
  EXPECT_EQ(request.status(), 0);

  request.set_client_certificate(testdata("client.pem"));
  request.open("GET", local.url("/secure"));
  request.send();
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_text(), "secret");
#endif
}

// Passing true as open's third argument makes the send asynchronous. wait_for_response(10) returns
// true once the answer has arrived, after which status and text read as they do after a
// synchronous send.
TEST(HttpRequestTest, AsynchronousSendAndWait) {
  EchoServer server;
  ASSERT_TRUE(server.start());
  HttpRequest request;
  request.open("POST", server.url("/echo"), true);
  request.send("q=async");
  EXPECT_TRUE(request.wait_for_response(10));
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_text(), "ok");
  EXPECT_EQ(server.seen.body, "q=async");
  request.abort();  // nothing running: the response stays
  EXPECT_EQ(request.status(), 200);
}

}  // namespace
}  // namespace yz
