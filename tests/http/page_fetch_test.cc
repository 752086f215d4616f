#include "http/page_fetch.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include <unistd.h>  // getpid, to name the certificate's folder
#endif

#include "http/pending_input.h"
#include "http/response_headers.h"
#include "tests/http/raw_socket_server.h"
#include "text/code_page.h"

namespace yz {
namespace {

using testing::RawSocketServer;

std::string gbk(const char* utf8) { return utf8_to_gbk(utf8); }

std::string base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned chunk = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(chunk >> 18) & 63];
    out += kDigits[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[chunk & 63] : '=';
  }
  return out;
}

// What the test server saw of the last request.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string query_q;
  std::string body;
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string("<none>") : it->second;
  }
};

// A cpp-httplib server on 127.0.0.1 with the pages the tests fetch.
class PageFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto record = [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.method = request.method;
      seen_.path = request.path;
      seen_.query_q = request.get_param_value("q");
      seen_.body = request.body;
      seen_.headers.clear();
      for (const auto& [name, value] : request.headers) seen_.headers.emplace(name, value);
      response.set_content("echo", "text/plain");
    };
    server_.Get("/echo", record);
    server_.Post("/echo", record);
    server_.Put("/echo", record);
    server_.Delete("/echo", record);
    server_.Options("/echo", record);
    server_.Get("/", record);

    server_.Get("/cookies", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "a=1; Path=/; HttpOnly");
      response.set_header("Set-Cookie", "b=2");
      response.set_header("Set-Cookie", "c=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT");
      response.set_content("cookies", "text/plain");
    });
    server_.Get("/relative", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/target");
    });
    server_.Get("/absolute", [this](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", base() + "/target");
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/loop");
    });
    server_.Get("/target", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("arrived", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("no such page", "text/plain");
    });
    server_.Get("/page", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(page_body(request.get_param_value("kind")), "text/html");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      auto body = std::make_shared<std::string>(50 * 1024 * 1024, 'x');
      for (size_t i = 0; i < body->size(); i += 4099) (*body)[i] = static_cast<char>('a' + i % 26);
      // Written a megabyte at a time: on Windows the server's write timeout
      // bounds each send as a whole, and one send of 50 MB to a slow reader
      // would outlast it and cut the body off.
      response.set_content_provider(body->size(), "application/octet-stream",
                                    [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return sink.write(body->data() + offset, std::min<size_t>(length, 1 << 20));
                                    });
    });
    server_.Get("/auth", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.headers.clear();
      for (const auto& [name, value] : request.headers) seen_.headers.emplace(name, value);
      response.set_content("ok", "text/plain");
    });

    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(server_.is_running());
  }

  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
    set_process_pending_input_hook(nullptr);
  }

  static std::string page_body(const std::string& kind) {
    const std::string chinese_utf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
    if (kind == "utf8") {
      return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
             "</head><body>" +
             chinese_utf8 + "</body></html>";
    }
    if (kind == "gb2312") {
      return "<html><head><meta charset=\"gb2312\"></head><body>" + utf8_to_gbk(chinese_utf8) + "</body></html>";
    }
    if (kind == "late") {  // the declaration lies beyond the first 1024 bytes
      return "<html><head>" + std::string(1100, ' ') + "<meta charset=\"utf-8\"></head>" + chinese_utf8;
    }
    if (kind == "zero") return std::string("<p>ab\0cd</p>", 12);
    return "<html><body>" + chinese_utf8 + "</body></html>";  // declares nothing
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  SeenRequest seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  SeenRequest seen_;
};

TEST_F(PageFetchTest, PlainGetCarriesTheDefaultHeaderLines) {
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page(base() + "/echo", arguments), "echo");
  SeenRequest request = seen();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  EXPECT_EQ(request.header("Accept"), "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(request.header("Accept-Encoding"), "gbk, GB2312");
  EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(request.header("Cache-Control"), "no-cache");
  EXPECT_FALSE(request.has("Cookie"));
  EXPECT_FALSE(request.has("Content-Type"));
  EXPECT_FALSE(request.has("Expect"));

  EXPECT_EQ(arguments.returned_status, "200 OK");
  EXPECT_TRUE(fetched_with_status_200(arguments));
  EXPECT_EQ(arguments.returned_headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << arguments.returned_headers;
  EXPECT_EQ(arguments.returned_headers.substr(arguments.returned_headers.size() - 4), "\r\n\r\n");
  EXPECT_NE(arguments.returned_headers.find("\r\nContent-Length: 4\r\n"), std::string::npos);
  EXPECT_EQ(arguments.returned_body, "echo");
  EXPECT_EQ(arguments.returned_cookies, "");

  EXPECT_EQ(fetch_page(base() + "/echo"), "echo");  // the short form
}

TEST_F(PageFetchTest, MethodsBodiesAndHeaderLines) {
  const std::string chinese = gbk("中文=值");
  struct {
    std::optional<int> method_index;
    std::optional<std::string> post_text;
    std::optional<std::string> extra_headers;
    std::optional<std::string> send_cookies;
    const char* method;
    std::string body;
    std::map<std::string, std::string> expected_headers;  // "<none>": absent
  } cases[] = {
      {8, {}, {}, {}, "GET", "", {{"Content-Type", "<none>"}}},
      {-1, {}, {}, {}, "GET", "", {}},
      {1, "a=1&b=2", {}, {}, "POST", "a=1&b=2", {{"Content-Type", "application/x-www-form-urlencoded"}}},
      {1, chinese, {}, {}, "POST", chinese, {{"Content-Length", std::to_string(chinese.size())}}},
      {1, "x", "content-type: text/plain", {}, "POST", "x", {{"Content-Type", "text/plain"}}},
      {3, "put body", {}, {}, "PUT", "put body", {{"Content-Type", "<none>"}}},
      {5, {}, {}, {}, "DELETE", "", {}},
      {4, {}, {}, {}, "OPTIONS", "", {}},
      {0,
       {},
       "user-AGENT: Mine/1.0\r\nX-Extra: yes",
       {},
       "GET",
       "",
       {{"User-Agent", "Mine/1.0"}, {"X-Extra", "yes"}, {"Accept", "text/html, application/xhtml+xml, */*"}}},
      {0,
       {},
       "Accept-Language: en\r\nCache-Control: max-age=0",
       {},
       "GET",
       "",
       {{"Accept-Language", "en"}, {"Cache-Control", "max-age=0"}}},
      {0, {}, {}, "a=1; b=2", "GET", "", {{"Cookie", "a=1; b=2"}}},
      {0, {}, {}, "", "GET", "", {{"Cookie", "<none>"}}},
      {0, {}, "Cookie: mine=1", "a=1", "GET", "", {{"Cookie", "mine=1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.extra_headers.value_or("(no extra headers)"));
    PageFetchArguments arguments;
    arguments.method_index = c.method_index;
    arguments.post_text = c.post_text;
    arguments.extra_headers = c.extra_headers;
    arguments.send_cookies = c.send_cookies;
    EXPECT_EQ(fetch_page(base() + "/echo", arguments), "echo") << arguments.returned_status;
    SeenRequest request = seen();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.body, c.body);
    for (const auto& [name, value] : c.expected_headers) EXPECT_EQ(request.header(name), value) << name;
    EXPECT_EQ(request.headers.count("User-Agent"), 1u);
  }
}

TEST_F(PageFetchTest, HeadAsksForHeadersOnly) {
  PageFetchArguments arguments;
  arguments.method_index = 2;
  EXPECT_EQ(fetch_page(base() + "/target", arguments), "");
  EXPECT_EQ(arguments.returned_status, "200 OK");
  EXPECT_TRUE(arguments.returned_body.empty());
}

TEST_F(PageFetchTest, PathAndQueryOfTheUrl) {
  struct {
    std::string url;
    const char* path;
    const char* query_q;
  } cases[] = {
      {base(), "/", ""},
      {base() + "/echo?q=1&r=2", "/echo", "1"},
      {base() + "/echo?q=%E4%B8%AD#fragment", "/echo", "\xE4\xB8\xAD"},
      {base() + "?q=bare", "/", "bare"},  // a query without a path still goes out
      {"HTTP://user:secret@127.0.0.1:" + std::to_string(port_) + "/echo", "/echo", ""},
      {base() + "/echo?q=" + gbk("中"), "/echo", "\xE4\xB8\xAD"},  // sent as UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    PageFetchArguments arguments;
    fetch_page(c.url, arguments);
    ASSERT_EQ(arguments.returned_status, "200 OK");
    EXPECT_EQ(seen().path, c.path);
    EXPECT_EQ(seen().query_q, c.query_q);
  }
}

TEST_F(PageFetchTest, UrlsThatCannotBeSplitFailWith701) {
  for (const char* url : {"", "not a url", "ftp://127.0.0.1/", "http://", "http:///path", "http://127.0.0.1:99999/",
                          "http://127.0.0.1:8x/", "http://127.0.0.1:0/", "http://bad host/", "http://[::1/"}) {
    SCOPED_TRACE(url);
    PageFetchArguments arguments;
    EXPECT_EQ(fetch_page(url, arguments), "");
    EXPECT_EQ(arguments.returned_status, gbk("701 解析URL地址失败!"));
    EXPECT_FALSE(fetched_with_status_200(arguments));
  }
}

TEST_F(PageFetchTest, HeaderLinesThatAreNoHeadersFailWith710) {
  for (const char* extra : {"no colon here", ": no name", "X-A: 1\rX-B: 2", "Bad Name: 1"}) {
    SCOPED_TRACE(extra);
    PageFetchArguments arguments;
    arguments.extra_headers = extra;
    EXPECT_EQ(fetch_page(base() + "/echo", arguments), "");
    EXPECT_EQ(arguments.returned_status, gbk("710 设置协议头失败!"));
  }
}

TEST_F(PageFetchTest, BasicCredentialsOnlyWhenBothAreGiven) {
  PageFetchArguments both;
  both.server_user.emplace("user");
  both.server_password.emplace("pa:ss");
  fetch_page(base() + "/auth", both);
  EXPECT_EQ(seen().header("Authorization"), "Basic " + base64("user:pa:ss"));

  PageFetchArguments no_password;
  no_password.server_user.emplace("user");
  no_password.server_password.emplace("");
  fetch_page(base() + "/auth", no_password);
  EXPECT_FALSE(seen().has("Authorization"));
}

TEST_F(PageFetchTest, SetCookieLinesBecomeReturnedCookies) {
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page(base() + "/cookies", arguments), "cookies");
  EXPECT_EQ(arguments.returned_cookies, "a=1; b=2; c=deleted");
  EXPECT_FALSE(arguments.send_cookies.has_value());  // not given: nothing merged into it

  // Given cookies are merged: received values win, "deleted" ones go.
  PageFetchArguments merging;
  merging.send_cookies = "b=0; c=3; d=4";
  fetch_page(base() + "/cookies", merging);
  EXPECT_EQ(merging.returned_cookies, "a=1; b=2; d=4");
  EXPECT_EQ(merging.send_cookies, "a=1; b=2; d=4");

  PageFetchArguments given_empty;
  given_empty.send_cookies = "";
  fetch_page(base() + "/cookies", given_empty);
  EXPECT_EQ(given_empty.send_cookies, "a=1; b=2");

  PageFetchArguments not_merging;
  not_merging.send_cookies = "b=0; c=3";
  not_merging.auto_merge_cookies = false;
  fetch_page(base() + "/cookies", not_merging);
  EXPECT_EQ(not_merging.returned_cookies, "a=1; b=2; c=deleted");
  EXPECT_EQ(not_merging.send_cookies, "b=0; c=3");
}

TEST_F(PageFetchTest, RedirectsFollowedOrReturned) {
  for (const char* path : {"/relative", "/absolute"}) {
    SCOPED_TRACE(path);
    PageFetchArguments held;
    held.no_redirect = true;
    EXPECT_EQ(fetch_page(base() + path, held), "");
    EXPECT_EQ(held.returned_status, "302 Found");
    EXPECT_EQ(held.returned_location, std::string(path) == "/relative" ? "/target" : base() + "/target");
    EXPECT_FALSE(fetched_with_status_200(held));

    PageFetchArguments followed;
    followed.returned_location = "unchanged";
    EXPECT_EQ(fetch_page(base() + path, followed), "arrived");
    EXPECT_EQ(followed.returned_status, "200 OK");
    EXPECT_EQ(followed.returned_location, "unchanged");  // the final answer has no Location
    EXPECT_EQ(followed.returned_headers.find("302"), std::string::npos);
  }
}

TEST_F(PageFetchTest, RedirectsThatLeadNowhereAreFailures) {
  PageFetchArguments looping;
  EXPECT_EQ(fetch_page(base() + "/loop", looping), "");
  EXPECT_EQ(looping.returned_status, gbk("712 服务器未响应!"));

  const std::string unreachable = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/";
  server_.Get("/away", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 301;
    response.set_header("Location", unreachable);
  });
  PageFetchArguments away;
  EXPECT_EQ(fetch_page(base() + "/away", away), "");
  EXPECT_EQ(away.returned_status, gbk("711 发送请求失败!"));
}

TEST_F(PageFetchTest, ErrorStatusIsNoFailure) {
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page(base() + "/missing", arguments), "no such page");
  EXPECT_EQ(arguments.returned_status, "404 Not Found");
  EXPECT_FALSE(fetched_with_status_200(arguments));
}

TEST_F(PageFetchTest, PagesAreDecodedByTheirMetaCharset) {
  const std::string chinese_gbk = gbk("中文");
  struct {
    const char* kind;
    bool converted;
  } cases[] = {{"utf8", true}, {"gb2312", false}, {"none", false}, {"late", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    PageFetchArguments arguments;
    std::string text = fetch_page(base() + "/page?kind=" + c.kind, arguments);
    const std::string raw = page_body(c.kind);
    EXPECT_EQ(arguments.returned_body, raw);
    if (c.converted) {
      EXPECT_EQ(text, utf8_to_gbk(raw));
      EXPECT_NE(text.find(chinese_gbk), std::string::npos);
    } else {
      EXPECT_EQ(text, raw);
    }
  }
}

TEST_F(PageFetchTest, CharsetOfTheContentTypeHeaderIsIgnored) {
  server_.Get("/header-charset", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("\xE4\xB8\xAD", "text/html; charset=utf-8");
  });
  EXPECT_EQ(fetch_page(base() + "/header-charset"), "\xE4\xB8\xAD");
}

TEST_F(PageFetchTest, ZeroByteEndsTheTextButNotTheBody) {
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page(base() + "/page?kind=zero", arguments), "<p>ab");
  EXPECT_EQ(arguments.returned_body, std::string("<p>ab\0cd</p>", 12));
}

TEST_F(PageFetchTest, FiftyMegabyteBody) {
  PageFetchArguments arguments;
  std::string text = fetch_page(base() + "/big", arguments);
  ASSERT_EQ(arguments.returned_body.size(), 50u * 1024 * 1024);
  EXPECT_EQ(text, arguments.returned_body);
  EXPECT_EQ(text[4099], static_cast<char>('a' + 4099 % 26));
  EXPECT_TRUE(fetched_with_status_200(arguments));
}

TEST_F(PageFetchTest, PendingInputIsProcessedDuringTheFetch) {
  std::atomic<int> calls{0};
  set_process_pending_input_hook([&] { ++calls; });
  fetch_page(base() + "/cookies");
  // One call per header line, then one on the way out.
  EXPECT_GE(calls.load(), 6);
  set_process_pending_input_hook(nullptr);
}

TEST(PageFetchFailureTest, NothingListeningFailsWith711) {
  PageFetchArguments arguments;
  arguments.returned_body = "stale";
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/", arguments), "");
  EXPECT_EQ(arguments.returned_status, gbk("711 发送请求失败!"));
  EXPECT_EQ(arguments.returned_headers, "");
}

TEST(PageFetchFailureTest, TlsThatFailsIs711) {
  // A plain HTTP answer to the TLS greeting.
  RawSocketServer server(
      [](RawSocketServer&, testing::SocketHandle connection, const std::string&) {
        RawSocketServer::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      },
      /*read_request_head=*/false);
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page("https://127.0.0.1:" + std::to_string(server.port()) + "/", arguments), "");
  EXPECT_EQ(arguments.returned_status, gbk("711 发送请求失败!"));
}

TEST(PageFetchFailureTest, UntrustedCertificateIs711) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  GTEST_SKIP() << "no HTTPS test server: cpp-httplib is built without OpenSSL";
#else
  // A self-signed certificate, made for this test by the openssl tool.
  const std::string dir = ::testing::TempDir() + "page_fetch_tls_" + std::to_string(::getpid());
  const std::string cert = dir + "/cert.pem";
  const std::string key = dir + "/key.pem";
  const std::string command = "mkdir -p " + dir +
                              " && openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
                              "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                              key + " -out " + cert + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no openssl tool to make a certificate";
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get(
      "/", [](const httplib::Request&, httplib::Response& response) { response.set_content("secret", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page("https://127.0.0.1:" + std::to_string(port) + "/", arguments), "");
  EXPECT_EQ(arguments.returned_status, gbk("711 发送请求失败!"));
  server.stop();
  thread.join();
  std::system(("rm -rf " + dir).c_str());
#endif
}

TEST(PageFetchFailureTest, ServerThatNeverAnswersFailsWith712) {
  RawSocketServer server(
      [](RawSocketServer& self, int, const std::string&) { self.wait_for_stop(std::chrono::seconds(20)); });
  PageFetchArguments arguments;
  arguments.timeout_seconds = 1;
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(server.port()) + "/", arguments), "");
  EXPECT_EQ(arguments.returned_status, gbk("712 服务器未响应!"));
}

TEST(PageFetchFailureTest, ServerThatClosesWithoutAnswerFailsWith712) {
  RawSocketServer server([](RawSocketServer&, int, const std::string&) {});
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(server.port()) + "/", arguments), "");
  EXPECT_EQ(arguments.returned_status, gbk("712 服务器未响应!"));
}

TEST(PageFetchFailureTest, BodyCutShortKeepsTheDataAndTheStatusLine) {
  RawSocketServer server([](RawSocketServer&, testing::SocketHandle connection, const std::string&) {
    RawSocketServer::send_all(connection,
                              "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nSet-Cookie: s=1\r\n\r\npartial data");
  });
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(server.port()) + "/", arguments), "partial data");
  EXPECT_EQ(arguments.returned_status, "200 OK");
  EXPECT_EQ(arguments.returned_body, "partial data");
  EXPECT_EQ(arguments.returned_cookies, "s=1");
  EXPECT_FALSE(arguments.body_complete);
  EXPECT_FALSE(fetched_with_status_200(arguments));
}

TEST(PageFetchFailureTest, BodyThatStallsEndsWhenTheTimeoutHasPassedSinceTheLastByte) {
  // Part of the body, then silence: the limit counts from the last byte, and
  // the exchange ends once it has passed (libcurl's low-speed check alone,
  // averaging over whole seconds, took about 7 s for a limit of 1 s).
  RawSocketServer server([](RawSocketServer& self, testing::SocketHandle connection, const std::string&) {
    RawSocketServer::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst part");
    self.wait_for_stop(std::chrono::seconds(20));
  });
  PageFetchArguments arguments;
  arguments.timeout_seconds = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(server.port()) + "/", arguments), "first part");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(arguments.body_complete);
  EXPECT_EQ(arguments.returned_status, "200 OK");
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

TEST(PageFetchFailureTest, SlowButSteadyBodyIsNotCutOff) {
  // A byte every 300 ms for 2.4 s against a limit of 1 s: never a full
  // second without data, so the whole body arrives.
  RawSocketServer server([](RawSocketServer& self, testing::SocketHandle connection, const std::string&) {
    RawSocketServer::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    for (char c : std::string("12345678")) {
      self.wait_for_stop(std::chrono::milliseconds(300));
      RawSocketServer::send_all(connection, std::string(1, c));
    }
  });
  PageFetchArguments arguments;
  arguments.timeout_seconds = 1;
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(server.port()) + "/", arguments), "12345678");
  EXPECT_TRUE(arguments.body_complete);
}

TEST(PageFetchFailureTest, SetCookieInAnyLetterCase) {
  RawSocketServer server([](RawSocketServer&, testing::SocketHandle connection, const std::string&) {
    RawSocketServer::send_all(connection,
                              "HTTP/1.1 200 OK\r\nset-cookie: low=1; path=/\r\nSET-COOKIE:  up=2 \r\n"
                              "location: /next\r\nContent-Length: 2\r\n\r\nok");
  });
  PageFetchArguments arguments;
  arguments.no_redirect = true;
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(server.port()) + "/", arguments), "ok");
  EXPECT_EQ(arguments.returned_cookies, "low=1; up=2");
  EXPECT_EQ(arguments.returned_location, "/next");
}

TEST(PageFetchFailureTest, HundredKilobyteUrlGoesOutWhole) {
  RawSocketServer server([](RawSocketServer&, testing::SocketHandle connection, const std::string&) {
    RawSocketServer::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlong");
  });
  const std::string path = "/" + std::string(100 * 1024, 'p') + "?q=" + std::string(1024, 'v');
  PageFetchArguments arguments;
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(server.port()) + path, arguments), "long");
  EXPECT_EQ(server.last_head().rfind("GET " + path + " HTTP/1.1\r\n", 0), 0u);
}

TEST(PageFetchFailureTest, ProxyGetsTheWholeUrlAndItsCredentials) {
  RawSocketServer proxy([](RawSocketServer&, testing::SocketHandle connection, const std::string&) {
    RawSocketServer::send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied");
  });
  PageFetchArguments arguments;
  arguments.proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
  arguments.proxy_user = "pu";
  arguments.proxy_password = "pp";
  const int elsewhere = testing::closed_port();
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(elsewhere) + "/via", arguments), "proxied");
  const std::string head = proxy.last_head();
  EXPECT_EQ(head.rfind("GET http://127.0.0.1:" + std::to_string(elsewhere) + "/via HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Proxy-Authorization: Basic " + base64("pu:pp")), std::string::npos);
}

TEST(ResponseHeaderReadersTest, StatusFromTheStatusLine) {
  struct {
    const char* headers;
    const char* status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\n", "200 OK"},
      {"HTTP/1.0 404 Not Found\r\n\r\n", "404 Not Found"},
      {"HTTP/1.1 302 \r\n", "302 "},
      {"HTTP/1.1 200 OK", "200 OK"},  // no CR LF at all: the rest
      {"HTTP/1.1 ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(status_from_headers(c.headers), c.status) << c.headers;
}

TEST(ResponseHeaderReadersTest, CookiesAndLocationFromTheLines) {
  ResponseHeaderFacts facts = read_header_lines(
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nX-Set-Cookie: no=1\r\nSet-Cookie:b=2\r\n"
      "Set-Cookie: c=3\r\nLocation: /one\r\nLOCATION: /two\r\nLocation:/three\r\n\r\n");
  EXPECT_EQ(facts.cookies, "a=1; c=3");  // "Set-Cookie:b=2" lacks the ": " that names the header
  EXPECT_EQ(facts.location, "/two");
  EXPECT_FALSE(read_header_lines("HTTP/1.1 200 OK\r\n\r\n").location.has_value());
}

}  // namespace
}  // namespace yz
