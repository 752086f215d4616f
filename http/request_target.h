// Where a request goes: an http:// or https:// URL as the program's callers
// write it (GBK, spaces and all), split into its parts and put into the one
// form that goes out on the wire. fetch_page and HttpComponent both send
// their URLs through here, so a URL reaches a server the same way from either.
#ifndef YANZHOU_HTTP_REQUEST_TARGET_H_
#define YANZHOU_HTTP_REQUEST_TARGET_H_

#include <optional>
#include <string>
#include <string_view>

namespace yz {

struct RequestTarget {
  bool secure = false;  // https
  std::string host;     // GBK, IPv6 literals with their brackets
  std::optional<long> port;
  std::string object;  // path and query, "/" at least; no fragment
};

// Splits an absolute http:// or https:// URL (scheme in any case). Nothing
// when the scheme is another, the host is missing, longer than 255 bytes or
// holds a blank, control, "\" or "%", or the port is not 1..65535. User
// information before "@" is dropped; credentials travel only as set.
std::optional<RequestTarget> split_request_url(std::string_view url);

// The URL as it goes out: the host and the path and query converted from GBK
// to UTF-8, and every byte of the path and query that may not stand in a
// request line (spaces, controls, non-ASCII) percent-encoded. "%" stays, so
// a URL that is already encoded goes out unchanged.
std::string wire_url(const RequestTarget& target);

// split_request_url then wire_url; nothing when the URL cannot be split.
std::optional<std::string> wire_url(std::string_view url);

}  // namespace yz

#endif  // YANZHOU_HTTP_REQUEST_TARGET_H_
