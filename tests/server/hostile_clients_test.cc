// `yanzhou serve` against clients that do not play fair: many slow
// connections, requests cut off or never finished, and requests an HTTP
// library would not send. The real program, spoken to over raw sockets;
// clients that must count as other machines come from 127.0.0.2 and up.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/raw_http.h"
#include "tests/server/serve_fixture.h"
#include "translate/utf8_json.h"

namespace yz {
namespace {

using namespace std::chrono_literals;
using test::first_answer;
using test::kArticle;
using test::kRewritten;
using test::RawConnection;

// A form post of the article, whole.
std::string form_post(const std::string& extra_headers = "") {
  const std::string body = "content=%E6%88%91%E4%BB%AC%E7%9A%84%E6%96%87%E7%AB%A0%0A%E9%9D%9E%E5%B8%B8%E5%A5%BD";
  return "POST /api/rewrite?format=text HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The code and message of a JSON error body.
struct ErrorBody {
  std::string code;
  std::string message;
  std::string advice;
};
ErrorBody error_of(const std::string& body) {
  Utf8Json json;
  if (!json.parse(body)) return {};
  return {json.text_or_literal("error_code"), json.text("error_msg"), json.text("advice")};
}

// Some byte outside ASCII: the message is in Chinese.
bool has_chinese(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return true;
  }
  return false;
}

// Connections that send a request one header byte at a time, each a
// second after the last, from their own thread, until stopped.
class Tricklers {
 public:
  Tricklers(std::vector<RawConnection>& connections) : connections_(connections) {
    thread_ = std::thread([this] {
      const std::string head = "POST /api/rewrite HTTP/1.1\r\nHost: t\r\nX-Slow: " + std::string(1000, 'a');
      for (std::size_t at = 0; !stop_ && at < head.size(); ++at) {
        for (RawConnection& connection : connections_) connection.send(head.substr(at, 1));
        for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(100ms);
      }
    });
  }
  ~Tricklers() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::vector<RawConnection>& connections_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HostileClientsTest : public test::ServeFixture {
 protected:
  // The answer of a normal client on 127.0.0.1 to the health check and to
  // a rewrite, given only a few seconds.
  void expect_normal_client_served(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    auto health = client.Get("/api/health");
    ASSERT_TRUE(health) << "the health check was not answered";
    EXPECT_EQ(health->status, 200);
    auto rewrite = client.Post("/api/rewrite", httplib::Params{{"content", kArticle}, {"format", "text"}});
    ASSERT_TRUE(rewrite) << "the rewrite was not answered";
    EXPECT_EQ(rewrite->status, 200);
    EXPECT_EQ(rewrite->body, kRewritten);
  }
};

TEST_F(HostileClientsTest, AHundredSlowConnectionsKeepNobodyElseWaiting) {
  // 60 connections from one address at most; the read deadline well past
  // the test, so the slow ones stay while the normal client is served.
  auto server = start({"--max-client-connections", "60", "--read-deadline", "60"});
  const int port = server->wait_for_port().value_or(0);
  ASSERT_GT(port, 0) << server->err_text();

  std::vector<RawConnection> slow;
  for (int i = 0; i < 100; ++i) slow.emplace_back(port, "127.0.0.2");
  for (const RawConnection& connection : slow) ASSERT_TRUE(connection.connected());
  Tricklers tricklers(slow);

  // Past the address's cap: answered 503 and closed at once.
  std::this_thread::sleep_for(500ms);
  int refused = 0, held = 0;
  for (RawConnection& connection : slow) {
    if (!connection.quiet_for(0ms)) {
      const RawConnection::Received received = connection.read_until_closed(2s);
      const test::Answer answer = first_answer(received.bytes);
      EXPECT_EQ(answer.status, 503);
      EXPECT_EQ(error_of(answer.body).code, "750304") << answer.body;
      ++refused;
    } else {
      ++held;
    }
  }
  EXPECT_EQ(refused, 40);
  EXPECT_EQ(held, 60);

  // The 60 still trickle their heads in; another address is served at once.
  expect_normal_client_served(port);
  expect_normal_client_served(port);
  int still_waiting = 0;
  for (RawConnection& connection : slow) still_waiting += connection.quiet_for(0ms);
  EXPECT_EQ(still_waiting, 60);
}

TEST_F(HostileClientsTest, AClientThatTricklesIsCutOffAtTheDeadlineWhateverItSends) {
  auto server = start({"--read-deadline", "2"});
  const int port = server->wait_for_port().value_or(0);
  ASSERT_GT(port, 0) << server->err_text();
  std::vector<RawConnection> slow;
  for (int i = 0; i < 5; ++i) slow.emplace_back(port, "127.0.0.2");
  Tricklers tricklers(slow);
  for (RawConnection& connection : slow) {
    // A byte every second never restarts the two seconds.
    const RawConnection::Received received = connection.read_until_closed(10s);
    EXPECT_TRUE(received.closed);
    const test::Answer answer = first_answer(received.bytes);
    EXPECT_EQ(answer.status, 408) << received.bytes;
    const ErrorBody error = error_of(answer.body);
    EXPECT_EQ(error.code, "740801");
    EXPECT_NE(error.message.find("2 秒"), std::string::npos) << error.message;
  }
  // A connection that sends nothing at all is closed too.
  RawConnection silent(port, "127.0.0.3");
  EXPECT_TRUE(silent.read_until_closed(10s).closed);
  expect_normal_client_served(port);
}

TEST_F(HostileClientsTest, TheCapOnAllConnectionsRefusesAtOnceAndFreesAsTheyGo) {
  auto server = start({"--max-connections", "10", "--max-client-connections", "5", "--read-deadline", "60"});
  const int port = server->wait_for_port().value_or(0);
  ASSERT_GT(port, 0) << server->err_text();
  std::vector<RawConnection> second, third;
  for (int i = 0; i < 5; ++i) {
    second.emplace_back(port, "127.0.0.2");
    third.emplace_back(port, "127.0.0.3");
  }
  for (RawConnection& connection : second) ASSERT_TRUE(connection.send("POST /api/rewrite HTTP/1.1\r\n"));
  for (RawConnection& connection : third) ASSERT_TRUE(connection.send("POST /api/rewrite HTTP/1.1\r\n"));
  for (RawConnection& connection : second) EXPECT_TRUE(connection.quiet_for(100ms));
  for (RawConnection& connection : third) EXPECT_TRUE(connection.quiet_for(0ms));

  // Ten open: an eleventh from anywhere is answered 503 at once.
  for (const char* source : {"127.0.0.4", "127.0.0.1"}) {
    SCOPED_TRACE(source);
    RawConnection extra(port, source);
    const RawConnection::Received received = extra.read_until_closed(5s);
    EXPECT_TRUE(received.closed);
    EXPECT_EQ(first_answer(received.bytes).status, 503) << received.bytes;
  }
  // Once some go, the others are served again.
  for (RawConnection& connection : second) connection.close();
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    RawConnection normal(port);
    normal.send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
    served = first_answer(normal.read_answer(5s)).status == 200;
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

TEST_F(HostileClientsTest, ARequestThatDoesNotComeWholeIsNeverRewritten) {
  auto server = start({"--read-deadline", "2"});
  const int port = server->wait_for_port().value_or(0);
  ASSERT_GT(port, 0) << server->err_text();
  const std::string form =
      "POST /api/rewrite HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool client_ends;  // the client half-closes after the bytes; else it waits
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"a body shorter than its length, then the end", form + "Content-Length: 1000\r\n\r\ncontent=ab", true, 400,
       "740011"},
      {"a body shorter than its length, the client waiting", form + "Content-Length: 1000\r\n\r\ncontent=ab", false,
       408, "740801"},
      {"chunks without the last, then the end", form + "Transfer-Encoding: chunked\r\n\r\na\r\ncontent=ab\r\n", true,
       400, "740011"},
      {"chunks without the last, the client waiting", form + "Transfer-Encoding: chunked\r\n\r\na\r\ncontent=ab\r\n",
       false, 408, "740801"},
      {"the last chunk without its blank line", form + "Transfer-Encoding: chunked\r\n\r\na\r\ncontent=ab\r\n0\r\n",
       true, 400, "740011"},
      {"a chunk size that is no number", form + "Transfer-Encoding: chunked\r\n\r\nzz\r\ncontent=ab\r\n0\r\n\r\n",
       false, 400, "740010"},
      {"a length and chunks at once",
       form + "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\na\r\ncontent=ab\r\n0\r\n\r\n", false, 400,
       "740010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(c.bytes));
    if (c.client_ends) connection.shut_write();
    const RawConnection::Received received = connection.read_until_closed(10s);
    EXPECT_TRUE(received.closed);
    const test::Answer answer = first_answer(received.bytes);
    EXPECT_EQ(answer.status, c.status) << received.bytes;
    EXPECT_EQ(error_of(answer.body).code, c.code) << answer.body;
  }
  // Nothing of them reached the translation API.
  EXPECT_TRUE(api_.arrivals().empty());
}

TEST_F(HostileClientsTest, ChunkedBodiesContinueAndRequestsSentAheadAreServedInOrder) {
  auto server = start();
  const int port = server->wait_for_port().value_or(0);
  ASSERT_GT(port, 0) << server->err_text();

  // The whole article in chunks of a few bytes.
  const std::string whole = form_post();
  const std::string body = whole.substr(whole.find("\r\n\r\n") + 4);
  std::string chunked =
      "POST /api/rewrite?format=text HTTP/1.1\r\nHost: t\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 7) {
    const std::string piece = body.substr(at, 7);
    char size[8];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunked += std::string(size) + "\r\n" + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  RawConnection by_chunks(port);
  ASSERT_TRUE(by_chunks.send(chunked));
  test::Answer answer = first_answer(by_chunks.read_answer(10s));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kRewritten);

  // curl's way with a large body: the head, then the body once the server
  // says "100 Continue".
  RawConnection waiting(port);
  const std::size_t head_end = whole.find("\r\n\r\n") + 4;
  const std::string expecting = form_post("Expect: 100-continue\r\n");
  ASSERT_TRUE(waiting.send(expecting.substr(0, expecting.find("\r\n\r\n") + 4)));
  const std::string interim = waiting.read_answer(1s);
  EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << interim;
  ASSERT_TRUE(waiting.send(whole.substr(head_end)));
  answer = first_answer(interim + waiting.read_answer(10s));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kRewritten);

  // Three requests in one write: three answers, in order, on one connection.
  RawConnection ahead(port);
  ASSERT_TRUE(ahead.send(form_post() + "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n" + form_post()));
  EXPECT_EQ(first_answer(ahead.read_answer(10s)).body, kRewritten);
  EXPECT_EQ(first_answer(ahead.read_answer(10s)).status, 200);
  EXPECT_EQ(first_answer(ahead.read_answer(10s)).body, kRewritten);
}

TEST_F(HostileClientsTest, EveryRefusalHasItsCodeAChineseMessageAndAdvice) {
  auto server = start();
  const int port = server->wait_for_port().value_or(0);
  ASSERT_GT(port, 0) << server->err_text();
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"no such path", "GET /api/nothing HTTP/1.1\r\nHost: t\r\n\r\n", 404, "740401"},
      {"the wrong method", "GET /api/rewrite HTTP/1.1\r\nHost: t\r\n\r\n", 405, "740501"},
      {"a multipart body",
       "POST /api/rewrite HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\n"
       "Content-Length: 4\r\n\r\n--x-",
       415, "741501"},
      {"a large body announced with Expect",
       "POST /api/rewrite HTTP/1.1\r\n" + form + "Expect: 100-continue\r\nContent-Length: 2000000\r\n\r\n", 413,
       "741301"},
      {"a head too large", "GET /api/health HTTP/1.1\r\nCookie: " + std::string(20000, 'c') + "\r\n\r\n", 431,
       "743101"},
      {"another transfer coding", "POST /api/rewrite HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501, "750101"},
      {"HTTP/2.0", "GET /api/health HTTP/2.0\r\n\r\n", 505, "750501"},
      {"no HTTP at all", "hello\r\n\r\n", 400, "740010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(c.request));
    const test::Answer answer = first_answer(connection.read_answer(10s));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(answer.head.find("Content-Type: application/json; charset=utf-8"), std::string::npos) << answer.head;
    const ErrorBody error = error_of(answer.body);
    EXPECT_EQ(error.code, c.code) << answer.body;
    EXPECT_TRUE(has_chinese(error.message)) << error.message;
    EXPECT_TRUE(has_chinese(error.advice)) << error.advice;
  }
  EXPECT_TRUE(api_.arrivals().empty());
}

}  // namespace
}  // namespace yz
