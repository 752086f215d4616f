// HttpRequestReader: one HTTP/1.1 request read from the bytes of a
// connection as they arrive, in pieces of any size, without blocking.
//
// It reads the request line, the headers (the whole head within
// max_head_bytes), and a body given by Content-Length or in chunked
// transfer coding (trailers read and dropped). A request with both a length
// and a transfer coding is refused rather than guessed at, so no proxy in
// front can read it as a different request. A body longer than
// max_body_bytes is read on and thrown away up to max_discard_bytes more
// (so that a client that writes it whole gets an answer instead of a reset)
// and the request marked body_over_limit; beyond that it fails.
//
// The reader never decides when a request took too long or the connection
// ended early: the connection does (HttpFault::kTimeout, kIncomplete). A
// request is complete only once every byte its head announced has come.
// Pure; one reader per connection, used by one thread.
#ifndef YANZHOU_SERVER_HTTP_REQUEST_READER_H_
#define YANZHOU_SERVER_HTTP_REQUEST_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/http_message.h"

namespace yz {

// Why a request could not be taken; the HTTP status is http_status_for().
enum class HttpFault {
  kMalformed,           // 400: not HTTP/1.x, or a header, length or chunk that cannot be read
  kIncomplete,          // 400: the connection ended inside the request
  kTimeout,             // 408: the request was not whole within the server's deadline
  kBodyTooLarge,        // 413: longer than the body limit and the bytes thrown away after it
  kHeadTooLarge,        // 431: request line and headers over max_head_bytes
  kTransferCoding,      // 501: a transfer coding other than chunked
  kVersion,             // 505: an HTTP version other than 1.0 and 1.1
  kTooManyConnections,  // 503: the client (or all clients) hold as many connections as allowed
};

int http_status_for(HttpFault fault);

struct HttpReadLimits {
  std::size_t max_head_bytes = 16 * 1024;
  std::size_t max_body_bytes = 1024 * 1024;
  std::size_t max_discard_bytes = 16 * 1024 * 1024;
};

class HttpRequestReader {
 public:
  enum class State {
    kHead,      // reading the request line and headers
    kBody,      // the head is whole (request() has it); reading the body
    kComplete,  // the request is whole: take() it
    kFailed,    // fault() says why; the connection cannot be read on
  };

  explicit HttpRequestReader(HttpReadLimits limits = {});

  // Reads from `bytes` and returns how many it used: all of them, unless the
  // request became complete (the rest is the next request's) or failed.
  std::size_t consume(std::string_view bytes);

  State state() const { return state_; }
  // A byte of this request has been read.
  bool started() const { return started_; }
  // In kBody: the client waits for "100 Continue" before it sends the body.
  bool expects_continue() const;
  // The request so far: method, target and headers from kBody on, the body
  // once kComplete.
  const ServerRequest& request() const { return request_; }
  // In kComplete: the request, moved out.
  ServerRequest take() { return std::move(request_); }
  HttpFault fault() const { return fault_; }
  // Ready for the next request of the connection.
  void reset();

 private:
  std::size_t take_line(std::string_view bytes, bool& done);
  std::size_t consume_head(std::string_view bytes);
  std::size_t consume_sized(std::string_view bytes);
  std::size_t consume_chunked(std::string_view bytes);
  bool read_request_line(std::string_view line);
  bool read_header_line(std::string_view line);
  void finish_head();
  bool read_chunk_size(std::string_view line);
  void keep_body(std::string_view bytes);
  void finish(State state, HttpFault fault = HttpFault::kMalformed);

  enum class ChunkPart { kSize, kData, kDataEnd, kTrailer };

  HttpReadLimits limits_;
  State state_ = State::kHead;
  HttpFault fault_ = HttpFault::kMalformed;
  ServerRequest request_;
  bool started_ = false;
  bool request_line_read_ = false;
  std::string line_;            // the line being read, without its end
  std::size_t head_bytes_ = 0;  // bytes of the head (or of the trailers) so far
  bool chunked_ = false;
  ChunkPart chunk_part_ = ChunkPart::kSize;
  std::uint64_t remaining_ = 0;   // of the Content-Length, or of the chunk
  std::uint64_t body_bytes_ = 0;  // body bytes received, kept or not
};

}  // namespace yz

#endif  // YANZHOU_SERVER_HTTP_REQUEST_READER_H_
