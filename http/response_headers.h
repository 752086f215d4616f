// Readers for the raw response headers of a page fetch (status line first,
// lines separated by CR LF): the status after "HTTP/1.1 ", the cookies the
// response sets, and its Location. Pure text work; never throws.
#ifndef YANZHOU_HTTP_RESPONSE_HEADERS_H_
#define YANZHOU_HTTP_RESPONSE_HEADERS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace yz {

// The status line after its first nine bytes ("HTTP/1.1 " is nine), up to
// the first CR LF: "200 OK". Without a CR LF, the rest of the text; shorter
// than ten bytes, the empty text.
std::string status_from_headers(std::string_view raw_headers);

struct ResponseHeaderFacts {
  // "a=1; b=2": the name=value part of every Set-Cookie line, in order.
  std::string cookies;
  // The value of the last Location line; nullopt when there is none.
  std::optional<std::string> location;
};

// Walks the lines in order; after_each_line (when set) runs once per line, so
// the caller can let its window breathe on a long header block.
ResponseHeaderFacts read_header_lines(std::string_view raw_headers, const std::function<void()>& after_each_line = {});

}  // namespace yz

#endif  // YANZHOU_HTTP_RESPONSE_HEADERS_H_
