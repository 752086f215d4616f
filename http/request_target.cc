#include "http/request_target.h"

#include <algorithm>
#include <cstdio>

#include "text/ascii.h"
#include "text/code_page.h"

namespace yz {
namespace {

// Printable ASCII except space passes through, "%" included, so an already-encoded "%20" is not
// encoded a second time.
bool is_unreserved_in_path(unsigned char c) { return c > 0x20 && c < 0x7F; }

// Non-ASCII bytes of the path go out as percent-encoded UTF-8, spaces and
// control characters percent-encoded, so that the request line stays ASCII.
std::string escape_for_request_line(std::string_view object) {
  const std::string utf8 = gbk_to_utf8(object);
  std::string out;
  for (unsigned char c : utf8) {
    if (is_unreserved_in_path(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      // The byte is unsigned, so 0xE4 gives "%E4" and a space gives "%20"; the buffer of four
      // holds the three characters and the terminator.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out.append(escaped);
    }
  }
  return out;
}

}  // namespace

std::optional<RequestTarget> split_request_url(std::string_view url) {
  RequestTarget target;
  const std::string lower = lower_ascii(url.substr(0, std::min<size_t>(url.size(), 8)));
  if (lower.rfind("https://", 0) == 0) {
    target.secure = true;
    url.remove_prefix(8);
  } else if (lower.rfind("http://", 0) == 0) {
    url.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  // The authority ends at the first "/", "?" or "#": "h:8080?q=1" gives authority "h:8080" and
  // rest "?q=1".
  const size_t authority_end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, authority_end);
  std::string_view rest = authority_end == std::string_view::npos ? std::string_view() : url.substr(authority_end);
  // Everything up to the last "@" of the authority is user information and is dropped.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view port;
  // A bracketed literal keeps its brackets, its inner colons are not port separators, and anything
  // after "]" must be ":port".
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    target.host = std::string(authority.substr(0, close + 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    // The first colon splits host from port: "a:b:c" gives port "b:c", which the digit check then
    // rejects.
    size_t colon = authority.find(':');
    target.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (target.host.empty() || target.host.size() > 255) return std::nullopt;
  for (unsigned char c : target.host) {
    if (c <= 0x20 || c == 0x7F || c == '\\' || c == '%') return std::nullopt;
  }
  // "host:" leaves the port empty, and the URL is accepted without a port.
  if (!port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    // Five digits at most, all of them decimal, so stol cannot fail here.
    long number = std::stol(std::string(port));
    if (number < 1 || number > 65535) return std::nullopt;
    target.port = number;
  }
  // A fragment never leaves the client. A query without a path still goes
  // out, after "/".
  rest = rest.substr(0, rest.find('#'));
  target.object = rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
  return target;
}

std::string wire_url(const RequestTarget& target) {
  std::string url = target.secure ? "https://" : "http://";
  url += gbk_to_utf8(target.host);
  // The port goes out only when the URL named one.
  if (target.port) url += ":" + std::to_string(*target.port);
  url += escape_for_request_line(target.object);
  return url;
}

std::optional<std::string> wire_url(std::string_view url) {
  std::optional<RequestTarget> target = split_request_url(url);
  if (!target) return std::nullopt;
  return wire_url(*target);
}

}  // namespace yz
