// ServerRequest and HttpResponse: one HTTP/1.1 exchange of the local server,
// as the request reader fills it and as the answer goes on the wire.
#ifndef YANZHOU_SERVER_HTTP_MESSAGE_H_
#define YANZHOU_SERVER_HTTP_MESSAGE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yz {

struct ServerRequest {
  std::string method;     // as sent: methods are case-sensitive
  std::string target;     // the request target as sent: "/api/rewrite?format=text"
  std::string path;       // the target before "?"
  std::string query;      // the target after "?", without it; still form-encoded
  int minor_version = 1;  // HTTP/1.0 or HTTP/1.1
  // In the order sent; names as sent, values without surrounding blanks.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the whole body, chunked coding removed
  // The body was longer than the reader's limit: it was read and thrown
  // away, and `body` is empty.
  bool body_over_limit = false;

  // The value of the first header of that name (ASCII case ignored);
  // nullptr when there is none.
  const std::string* header(std::string_view name) const;
  // The client asked to close the connection after the answer
  // ("Connection: close", or HTTP/1.0 without "Connection: keep-alive").
  bool wants_close() const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;  // empty: no body type sent
  // More headers, sent as given (names and values must be plain ASCII
  // without line breaks); Content-Length and Connection are added.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The connection closes once this answer is sent.
  bool close = false;
};

// "OK", "Bad Request", ...; "Unknown" for a status without a phrase here.
std::string_view http_reason_phrase(int status);

// The response as bytes on the wire: status line, headers (Content-Length
// always, "Connection: close" when `close`, "Connection: keep-alive" for an
// HTTP/1.0 client kept open), blank line, body.
std::string serialize_response(const HttpResponse& response, bool close, int minor_version);

}  // namespace yz

#endif  // YANZHOU_SERVER_HTTP_MESSAGE_H_
