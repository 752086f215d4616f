// `yanzhou serve` end to end: the real program against the fake translation
// API, spoken to with a real HTTP client.
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/http_api_server.h"
#include "tests/server/serve_fixture.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/serve_process.h"
#include "translate/utf8_json.h"

namespace yz {
namespace {

using test::kAppId;
using test::kArticle;
using test::kRewritten;
using test::kSecret;
using test::unlimited;

// The tests share the fixture's fake translation API, api_, whose arrivals() lists each
// translation request it received. start() runs the server, optionally with extra arguments and
// environment.
class ServeCommandTest : public test::ServeFixture {};

TEST_F(ServeCommandTest, RewritesFormAndJsonBodiesAndAnswersPlainTextOnRequest) {
  auto server = start();
  auto client = client_of(*server);

  httplib::Params form{{"content", kArticle}};
  auto by_form = client->Post("/api/rewrite", form);
  ASSERT_TRUE(by_form);
  EXPECT_EQ(by_form->status, 200) << by_form->body;
  // rfind at position 0 tests for a prefix, so a charset parameter may follow.
  EXPECT_EQ(by_form->get_header_value("Content-Type").rfind("application/json", 0), 0u);
  Utf8Json json = json_of(by_form);
  EXPECT_EQ(json.text("result"), kRewritten);
  // 10 + 6 bytes of text and a line break of two bytes.
  EXPECT_EQ(json.text_or_literal("count"), "9");
  EXPECT_EQ(json.text("count_text"), "伪原创：9字");
  // The route zh,en,zh has two legs, one request to the fake API each.
  EXPECT_EQ(json.text_or_literal("statistics.requests"), "2");
  EXPECT_EQ(json.text("type"), "text");
  EXPECT_EQ(json.text("route"), "zh,en,zh");

  const std::string body = "{\"content\":" + json_quote(kArticle) + ",\"type\":\"text\"}";
  auto by_json = client->Post("/api/rewrite", body, "application/json");
  ASSERT_TRUE(by_json);
  EXPECT_EQ(by_json->status, 200) << by_json->body;
  EXPECT_EQ(json_of(by_json).text("result"), kRewritten);

  // format=text, in the body or in the query: the result alone.
  auto plain = client->Post("/api/rewrite", httplib::Params{{"content", kArticle}, {"format", "text"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, kRewritten);
  EXPECT_EQ(plain->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  // format=text in the query is honoured though the JSON body names no format.
  auto plain_by_query = client->Post("/api/rewrite?format=text", body, "application/json");
  ASSERT_TRUE(plain_by_query);
  EXPECT_EQ(plain_by_query->body, kRewritten);

  auto health = client->Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(json_of(health).text("status"), "ok");
}

TEST_F(ServeCommandTest, StrengthAndRouteReachTheRewrite) {
  auto server = start();
  auto client = client_of(*server);
  struct Case {
    const char* what;
    std::string body;
    const char* route;
  };
  const Case cases[] = {
      {"strength 2 in JSON", "{\"content\":" + json_quote(kArticle) + ",\"strength\":2}", "zh,en,jp,zh"},
      {"a route in JSON", "{\"content\":" + json_quote(kArticle) + ",\"route\":\"zh,de,zh\"}", "zh,de,zh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the legs of this request are compared, counted from here.
    const std::size_t before = api_.arrivals().size();
    auto result = client->Post("/api/rewrite", c.body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    Utf8Json json = json_of(result);
    EXPECT_EQ(json.text("result"), kRewritten);
    EXPECT_EQ(json.text("route"), c.route);
    std::string legs;
    const auto arrivals = api_.arrivals();
    for (std::size_t i = before; i < arrivals.size(); ++i) legs += arrivals[i].from + ">" + arrivals[i].to + " ";
    const std::string route = c.route;
    std::string expected;
    // Worked example for "zh,de,zh": the first comma is at 2 and the next at 5, giving "zh>de ".
    // Then start is 3, the comma is at 5 and next is npos, so the substring from 6 runs to the
    // end, giving "de>zh ". From 6 no comma is left and the loop ends.
    for (std::size_t start = 0, comma; (comma = route.find(',', start)) != std::string::npos; start = comma + 1) {
      const std::size_t next = route.find(',', comma + 1);
      expected += route.substr(start, comma - start) + ">" + route.substr(comma + 1, next - comma - 1) + " ";
    }
    EXPECT_EQ(legs, expected);
  }
}

// Each case must be a 400 carrying the server's own code, part of its message and some advice. The
// empty arrivals at the end show that none reached the fake API.
TEST_F(ServeCommandTest, WrongFieldsAreRefusedWith400BeforeAnyRequest) {
  auto server = start();
  auto client = client_of(*server);
  struct Case {
    const char* what;
    std::string body;
    const char* content_type;
    const char* code;     // the server's own (api_error.h)
    const char* message;  // a part of error_msg
  };
  const char* form = "application/x-www-form-urlencoded";
  const Case cases[] = {
      {"no content", "strength=1", form, "740001", "缺少字段 content"},
      {"strength out of range", "content=abc&strength=9", form, "740006", "strength 不对"},
      {"route that does not come back", "content=abc&route=zh,en", form, "740007", "route 不对"},
      {"unknown type", "content=abc&type=pdf", form, "740005", "type 只能是"},
      {"unknown format", "content=abc&format=xml", form, "740008", "format 只能是"},
      {"a body that is not JSON", "{\"content\":", "application/json", "740009", "不是 JSON 对象"},
      {"binary content", "content=a%00b", form, "740002", "content 不是文本"},
      // The JSON reader would cut the text at the zero: refused the same.
      {"a zero in JSON content", "{\"content\":\"abc\\u0000def\"}", "application/json", "740002", "content 不是文本"},
      {"a zero in another JSON string", "{\"content\":\"abc\",\"route\":\"zh,en,zh\\u0000x\"}", "application/json",
       "740002", "\\u0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = client->Post("/api/rewrite", c.body, c.content_type);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << result->body;
    Utf8Json json = json_of(result);
    EXPECT_EQ(json.text_or_literal("error_code"), c.code);
    EXPECT_NE(json.text("error_msg").find(c.message), std::string::npos) << result->body;
    EXPECT_FALSE(json.text("advice").empty()) << result->body;
  }
  // An empty article is the API's 54000, found before sending.
  auto empty = client->Post("/api/rewrite", httplib::Params{{"content", "\n \n"}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 400) << empty->body;
  EXPECT_EQ(json_of(empty).text_or_literal("error_code"), "54000");
  // An article its type cannot read is refused as the request's fault, in
  // Chinese with what to do, before sending.
  auto untagged = client->Post("/api/rewrite", httplib::Params{{"content", "只有文字，没有标签"}, {"type", "html"}});
  ASSERT_TRUE(untagged);
  EXPECT_EQ(untagged->status, 400) << untagged->body;
  Utf8Json refused = json_of(untagged);
  EXPECT_EQ(refused.text_or_literal("error_code"), "-1");
  EXPECT_NE(refused.text("error_msg").find("没有 HTML 标签"), std::string::npos) << untagged->body;
  EXPECT_NE(refused.text("advice").find("纯文本"), std::string::npos) << untagged->body;
  EXPECT_TRUE(api_.arrivals().empty());
}

TEST_F(ServeCommandTest, RefusalOfTheApiIsA502WithItsCodeAndAdvice) {
  test::write_file(dir_.path() / "RegistrationKey.txt",
                   std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"wrong\"}");
  auto server = start();
  auto client = client_of(*server);
  auto result = client->Post("/api/rewrite", httplib::Params{{"content", kArticle}, {"format", "text"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 502);
  // Errors stay JSON even when the result was asked for as text.
  Utf8Json json = json_of(result);
  EXPECT_EQ(json.text_or_literal("error_code"), "54001");
  EXPECT_EQ(json.text("error_msg"), "Invalid Sign");
  EXPECT_FALSE(json.text("advice").empty());
}

TEST_F(ServeCommandTest, TokenIsRequiredOffLoopbackAndCheckedWhenSet) {
  // Another machine could reach 0.0.0.0: no start without a token.
  auto open = start({"--listen", "0.0.0.0:0"});
  // Exit code 2, with a one-line message naming the token.
  EXPECT_EQ(open->wait_for_exit(std::chrono::seconds(10)), 2);
  const std::string refusal = open->err_text();
  EXPECT_NE(refusal.find("token"), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find('\n'), refusal.size() - 1) << refusal;

  // With the token from the environment it starts, and every rewrite needs it.
  auto server = start({"--listen", "0.0.0.0:0"}, {"YANZHOU_SERVE_TOKEN=t0ken-42"});
  auto client = client_of(*server);
  struct Case {
    const char* what;
    httplib::Headers headers;
    httplib::Params params;
    int status;
  };
  const Case cases[] = {
      {"no token", {}, {{"content", kArticle}}, 401},
      {"a wrong bearer token", {{"Authorization", "Bearer t0ken-43"}}, {{"content", kArticle}}, 401},
      {"a prefix of the token", {{"Authorization", "Bearer t0ken-4"}}, {{"content", kArticle}}, 401},
      {"a wrong token field", {}, {{"content", kArticle}, {"token", "nope"}}, 401},
      {"the bearer token", {{"Authorization", "Bearer t0ken-42"}}, {{"content", kArticle}}, 200},
      {"the token field", {}, {{"content", kArticle}, {"token", "t0ken-42"}}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = client->Post("/api/rewrite", c.headers, c.params);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
  }
  // Two rewrites got through, two requests each.
  EXPECT_EQ(api_.arrivals().size(), 4u);
}

TEST_F(ServeCommandTest, BodyOverOneMegabyteIsRefusedWith413) {
  auto server = start();
  auto client = client_of(*server);
  // "content=" adds 8 bytes, so the body is just over kMaxRequestBodyBytes.
  const std::string big = "content=" + std::string(kMaxRequestBodyBytes, 'a');
  auto result = client->Post("/api/rewrite", big, "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_TRUE(api_.arrivals().empty());
  // The server goes on serving.
  httplib::Client next("127.0.0.1", *server->wait_for_port());
  auto after = next.Post("/api/rewrite", httplib::Params{{"content", kArticle}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST_F(ServeCommandTest, FullQueueAnswers503WithRetryAfterAndTheOthersFinish) {
  api_.set_limits(unlimited(std::chrono::milliseconds(1500)));
  // --qps 1: three rewrites run at once; one more may wait.
  auto server = start({"--qps", "1", "--queue", "1"});
  auto client = client_of(*server);
  const int port = *server->wait_for_port();
  std::atomic<int> succeeded{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&] {
      httplib::Client own("127.0.0.1", port);
      own.set_read_timeout(60, 0);
      auto result = own.Post("/api/rewrite", httplib::Params{{"content", "你好"}});
      if (result && result->status == 200) ++succeeded;
    });
  }
  // Until three run and one waits.
  bool full = false;
  // Health is checked up to 500 times at 10 ms, about five seconds, until 3 run and 1 waits. Only
  // then is this request sure to find the queue full.
  for (int i = 0; i < 500 && !full; ++i) {
    auto health = client->Get("/api/health");
    full =
        health && json_of(health).text_or_literal("queued") == "1" && json_of(health).text_or_literal("running") == "3";
    if (!full) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(full);
  auto refused = client->Post("/api/rewrite", httplib::Params{{"content", "你好"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503) << refused->body;
  ASSERT_TRUE(refused->has_header("Retry-After"));
  // Retry-After is read as whole seconds, at least 1.
  EXPECT_GE(std::stoi(refused->get_header_value("Retry-After")), 1);
  for (std::thread& t : clients) t.join();
  // All four first clients succeed: the refused one took no place among them.
  EXPECT_EQ(succeeded.load(), 4);
}

TEST_F(ServeCommandTest, SigtermCancelsARunningRewriteAndExitsZero) {
  // Each fake API answer is held four seconds, longer than the two seconds of grace, so the
  // rewrite is still running when the grace ends.
  api_.set_limits(unlimited(std::chrono::seconds(4)));
  auto server = start();
  auto client = client_of(*server);
  int in_flight_status = 0;
  std::thread poster([&] {
    auto result = client->Post("/api/rewrite", httplib::Params{{"content", kArticle}});
    in_flight_status = result ? result->status : -1;
  });
  // The first leg has reached the fake API before SIGTERM, so the signal lands mid-rewrite.
  for (int i = 0; i < 500 && api_.arrivals().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(api_.arrivals().empty());
  server->send_signal(SIGTERM);
  // Two seconds' grace, then the rewrite is cancelled.
  EXPECT_EQ(server->wait_for_exit(std::chrono::seconds(8)), 0) << server->err_text();
  poster.join();
  EXPECT_EQ(in_flight_status, 503);
  // Nothing listens any more.
  httplib::Client after("127.0.0.1", *server->wait_for_port());
  // Get gives a false result when the connection cannot be made.
  EXPECT_FALSE(after.Get("/api/health"));
}

TEST_F(ServeCommandTest, WithoutKeysItRefusesToStartNamingThem) {
  // Without the keys file the server must exit with 2 before any request.
  std::filesystem::remove(dir_.path() / "RegistrationKey.txt");
  auto server = start();
  EXPECT_EQ(server->wait_for_exit(std::chrono::seconds(10)), 2);
  const std::string err = server->err_text();
  // The same guidance as the rewrite command: what is missing, where, and
  // the two ways to enter it.
  EXPECT_NE(err.find("尚未填写 AppID 和密钥"), std::string::npos) << err;
  EXPECT_NE(err.find("RegistrationKey.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("yanzhou credentials"), std::string::npos) << err;
  // The whole message is one line, ended by its only line break.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_TRUE(api_.arrivals().empty());
}

TEST(ServeAddressTest, ListenAddressesAndLoopback) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1:8787", true, "127.0.0.1", 8787, true},
      {"127.1.2.3:0", true, "127.1.2.3", 0, true},
      {"localhost:80", true, "localhost", 80, true},
      {"[::1]:8787", true, "::1", 8787, true},
      {"0.0.0.0:8787", true, "0.0.0.0", 8787, false},
      {"192.168.1.5:1", true, "192.168.1.5", 1, false},
      {"127.0.0.1.evil.example:80", true, "127.0.0.1.evil.example", 80, false},
      {"127.0.0.256:80", true, "127.0.0.256", 80, false},
      {"[::]:80", true, "::", 80, false},
      {"::1:8787", false, "", 0, false},
      {"127.0.0.1", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:-1", false, "", 0, false},
      {":8787", false, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto address = parse_listen_address(c.text);
    ASSERT_EQ(address.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(is_loopback_host(address->host), c.loopback);
  }
  EXPECT_TRUE(same_token("abc", "abc"));
  EXPECT_FALSE(same_token("abd", "abc"));
  EXPECT_FALSE(same_token("ab", "abc"));
  EXPECT_FALSE(same_token("abcd", "abc"));
  // Two empty strings do not match, so an empty token never passes.
  EXPECT_FALSE(same_token("", ""));
}

}  // namespace
}  // namespace yz
