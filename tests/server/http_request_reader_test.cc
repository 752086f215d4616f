// The server's HTTP/1.1 request reader: whole requests, given at once and
// byte by byte; bodies by length and chunked; and the requests it must not
// take as whole (cut off, malformed, too large).
#include "server/http_request_reader.h"

#include <string>

#include <gtest/gtest.h>

namespace yz {
namespace {

using State = HttpRequestReader::State;

HttpReadLimits small_limits() {
  HttpReadLimits limits;
  limits.max_head_bytes = 256;
  limits.max_body_bytes = 16;
  limits.max_discard_bytes = 32;
  return limits;
}

// Feeds the bytes all at once, or one at a time; the state at the end and
// the bytes left over.
struct Fed {
  State state;
  std::size_t used;
};
// With byte_by_byte, each call gets a one-byte view, so every split point of the request is tried.
// `used` then counts the bytes taken before the reader stopped taking any, which is where the
// first request ends.
Fed feed(HttpRequestReader& reader, const std::string& bytes, bool byte_by_byte) {
  if (!byte_by_byte) {
    const std::size_t used = reader.consume(bytes);
    return {reader.state(), used};
  }
  std::size_t used = 0;
  while (used < bytes.size()) {
    const std::size_t taken = reader.consume(std::string_view(bytes).substr(used, 1));
    // Zero taken means the reader takes no more input, whether the request is complete or failed.
    // Without this break the loop would never end.
    if (taken == 0) break;
    used += taken;
  }
  return {reader.state(), used};
}

// Each case is fed twice, once whole and once byte by byte. Both times a second request is
// appended, to check that the reader stops exactly at the end of the first.
TEST(HttpRequestReaderTest, ReadsWholeRequestsInPiecesOfAnySize) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* method;
    const char* path;
    const char* query;
    const char* body;
    bool wants_close;
  };
  // Worked example for the chunked case: the sizes are hex, 3 and then "A " (ten, with a trailing
  // blank), so the body is 3 + 10 = 13 bytes, "abc0123456789". "Chunked" and "Close" inside a list
  // are expected to be accepted whatever their case. Two equal lengths are accepted here, while
  // two different ones are refused further down.
  const Case cases[] = {
      {"a GET without a body", "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/api/health", "", "", false},
      {"a body by length, with a query", "POST /api/rewrite?format=text HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
       "POST", "/api/rewrite", "format=text", "hello", false},
      {"bare line feeds, blank lines before the request line", "\r\n\nPOST /a HTTP/1.1\nContent-Length: 2\n\nok",
       "POST", "/a", "", "ok", false},
      {"chunked with an extension and trailers",
       "POST /a HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=y\r\nabc\r\nA \r\n0123456789\r\n0\r\nT: v\r\n\r\n",
       "POST", "/a", "", "abc0123456789", false},
      {"Connection: close", "GET / HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n", "GET", "/", "", "", true},
      {"HTTP/1.0 closes by default", "GET / HTTP/1.0\r\n\r\n", "GET", "/", "", "", true},
      {"the same length twice", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", "POST", "/", "",
       "x", false},
  };
  for (const Case& c : cases) {
    for (bool byte_by_byte : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byte_by_byte ? ", byte by byte" : ", at once"));
      HttpRequestReader reader(small_limits());
      // A second request behind the first stays unread.
      const std::string next = "GET /next HTTP/1.1\r\n\r\n";
      const Fed fed = feed(reader, c.bytes + next, byte_by_byte);
      ASSERT_EQ(fed.state, State::kComplete);
      // `used` must equal the first request's length exactly: not one byte of `next` may be taken,
      // in either way of feeding.
      EXPECT_EQ(fed.used, c.bytes.size());
      ServerRequest request = reader.take();
      EXPECT_EQ(request.method, c.method);
      EXPECT_EQ(request.path, c.path);
      EXPECT_EQ(request.query, c.query);
      EXPECT_EQ(request.body, c.body);
      // The longest body here is 13 bytes, under the 16 of small_limits, so none is flagged.
      EXPECT_FALSE(request.body_over_limit);
      EXPECT_EQ(request.wants_close(), c.wants_close);

      // reset() comes before the leftover request is fed on its own, as it would be on the same
      // connection.
      reader.reset();
      EXPECT_EQ(reader.consume(next), next.size());
      ASSERT_EQ(reader.state(), State::kComplete);
      EXPECT_EQ(reader.take().path, "/next");
    }
  }
}

// Each cut leaves the reader waiting. There is a length of 1000 with ten bytes given, and a chunk
// with no last zero chunk. There is a zero chunk without the blank line that ends trailers. A
// chunk declared 0x10 = 16 bytes takes the "0" after its ten letters as data. Last comes a head
// without its blank line.
TEST(HttpRequestReaderTest, ACutOffRequestIsNeverComplete) {
  const std::string cut[] = {
      "POST /api/rewrite HTTP/1.1\r\nContent-Length: 1000\r\n\r\ncontent=ab",
      "POST /api/rewrite HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\na\r\ncontent=ab\r\n",
      "POST /api/rewrite HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\na\r\ncontent=ab\r\n0\r\n",
      "POST /api/rewrite HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\ncontent=ab\r\n0\r\n\r\n",
      "POST /api/rewrite HTTP/1.1\r\nContent-Length: 3\r\n",
  };
  for (const std::string& bytes : cut) {
    SCOPED_TRACE(bytes);
    HttpRequestReader reader;
    // Every byte is taken even though nothing is complete yet.
    EXPECT_EQ(reader.consume(bytes), bytes.size());
    EXPECT_TRUE(reader.state() == State::kBody || reader.state() == State::kHead);
    EXPECT_TRUE(reader.started());
  }
}

// Each case must end in kFailed with its own fault. What consume returns is not checked, since a
// failed reader stops taking input partway.
TEST(HttpRequestReaderTest, RefusesWhatItCannotReadSafely) {
  struct Case {
    const char* what;
    std::string bytes;
    HttpFault fault;
  };
  const std::string post = "POST / HTTP/1.1\r\n";
  // Worked example for the last case: chunks of 0x20 = 32 and 0x11 = 17 declare 49 bytes. The
  // reader fails once the second size line is read, before any of its data arrives, just as a
  // Content-Length of 49 does. The request line over the limit has no line end at all: 5 + 300
  // bytes pass 256. Trailers count against the head limit.
  const Case cases[] = {
      {"no version", "GET /\r\n\r\n", HttpFault::kMalformed},
      {"two blanks", "GET  / HTTP/1.1\r\n\r\n", HttpFault::kMalformed},
      {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", HttpFault::kVersion},
      {"not HTTP", "\x16\x03\x01\x02 hello\r\n\r\n", HttpFault::kMalformed},
      {"a header without a colon", post + "Host x\r\n\r\n", HttpFault::kMalformed},
      {"a blank before the colon", post + "Content-Length : 1\r\n\r\nx", HttpFault::kMalformed},
      {"a folded header", post + "X: a\r\n b\r\n\r\n", HttpFault::kMalformed},
      {"a control character in a value", post + std::string("X: a\0b\r\n\r\n", 10), HttpFault::kMalformed},
      {"a length that is no number", post + "Content-Length: 1x\r\n\r\n", HttpFault::kMalformed},
      {"a negative length", post + "Content-Length: -1\r\n\r\n", HttpFault::kMalformed},
      {"two different lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy", HttpFault::kMalformed},
      {"length and chunked", post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       HttpFault::kMalformed},
      {"a coding other than chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n", HttpFault::kTransferCoding},
      {"a chunk size that is no number", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", HttpFault::kMalformed},
      {"a chunk size too large for 64 bits", post + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n",
       HttpFault::kMalformed},
      {"chunk data longer than its size", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       HttpFault::kMalformed},
      {"a head over the limit", "GET / HTTP/1.1\r\nX: " + std::string(300, 'a') + "\r\n\r\n", HttpFault::kHeadTooLarge},
      {"a request line over the limit", "GET /" + std::string(300, 'a'), HttpFault::kHeadTooLarge},
      {"trailers over the limit",
       post + "Transfer-Encoding: chunked\r\n\r\n0\r\nT: " + std::string(300, 'a') + "\r\n\r\n",
       HttpFault::kHeadTooLarge},
      {"a length past what is read at all", post + "Content-Length: 49\r\n\r\n", HttpFault::kBodyTooLarge},
      {"chunks past what is read at all",
       post + "Transfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'a') + "\r\n11\r\n",
       HttpFault::kBodyTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpRequestReader reader(small_limits());
    reader.consume(c.bytes);
    ASSERT_EQ(reader.state(), State::kFailed);
    EXPECT_EQ(reader.fault(), c.fault);
  }
}

// Both bodies pass max_body_bytes of 16: 40 bytes by length, 16 + 1 = 17 in chunks. Each request
// still completes, with an empty body and body_over_limit set.
TEST(HttpRequestReaderTest, ABodyOverTheLimitIsReadOnAndThrownAway) {
  for (const std::string& bytes : {"POST / HTTP/1.1\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'a'),
                                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" +
                                       std::string(16, 'a') + "\r\n1\r\nb\r\n0\r\n\r\n"}) {
    SCOPED_TRACE(bytes);
    HttpRequestReader reader(small_limits());
    // The thrown-away body is still read to its end, so all bytes are taken.
    EXPECT_EQ(reader.consume(bytes), bytes.size());
    ASSERT_EQ(reader.state(), State::kComplete);
    ServerRequest request = reader.take();
    EXPECT_TRUE(request.body_over_limit);
    EXPECT_TRUE(request.body.empty());
  }
}

// expects_continue is expected true only for HTTP/1.1 with an Expect of 100-continue, whatever its
// case, and a body still to come by length or by chunks.
TEST(HttpRequestReaderTest, KnowsAClientThatWaitsForContinue) {
  struct Case {
    std::string head;
    bool expects;
  };
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 5\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", false},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    HttpRequestReader reader;
    reader.consume(c.head);
    // Each head announces a body, so the reader stops in kBody, before any body byte.
    ASSERT_EQ(reader.state(), State::kBody);
    EXPECT_EQ(reader.expects_continue(), c.expects);
  }
  // Without a body there is nothing to wait for.
  HttpRequestReader reader;
  // With no body, the request is complete at once and there is nothing to continue.
  reader.consume("GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(reader.state(), State::kComplete);
  EXPECT_FALSE(reader.expects_continue());
}

}  // namespace
}  // namespace yz
