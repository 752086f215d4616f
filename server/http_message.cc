/*
 * Looks up request headers, decides whether the client wants the connection closed, and writes a
 * response as HTTP/1.1 bytes with Content-Length and, where needed, a Connection header.
 */
#include "server/http_message.h"

#include "text/ascii.h"

namespace yz {

// Linear scan in sent order, so the first of repeated headers wins; the pointer lasts while
// `headers` is unchanged.
const std::string* ServerRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_ascii_case(key, name)) return &value;
  }
  return nullptr;
}

namespace {

// Whether the Connection header's list holds `option` ("close", "keep-alive").
bool connection_has(const ServerRequest& request, std::string_view option) {
  // Every Connection header is searched; each comma-separated item is trimmed and compared
  // ignoring case, so "Keep-Alive, Upgrade" holds "keep-alive".
  for (const auto& [key, value] : request.headers) {
    if (!equal_ignoring_ascii_case(key, "Connection")) continue;
    std::string_view list = value;
    while (!list.empty()) {
      // find gives npos for the last item; min turns it into the list's end so that item is taken
      // whole, and remove_prefix then empties the list.
      const std::size_t comma = std::min(list.find(','), list.size());
      if (equal_ignoring_ascii_case(trim_ascii_blanks(list.substr(0, comma)), option)) return true;
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
  }
  return false;
}

}  // namespace

bool ServerRequest::wants_close() const {
  // close wins even when keep-alive is also listed; HTTP/1.1 stays open by default, HTTP/1.0 only
  // when it asks.
  if (connection_has(*this, "close")) return true;
  return minor_version == 0 && !connection_has(*this, "keep-alive");
}

std::string_view http_reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

std::string serialize_response(const HttpResponse& response, bool close, int minor_version) {
  // The status line says HTTP/1.1 whatever the request's version.
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " ";
  out += http_reason_phrase(response.status);
  out += "\r\n";
  if (!response.content_type.empty()) out += "Content-Type: " + response.content_type + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // Always sent, so the client finds the body's end without the connection closing.
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (close) {
    out += "Connection: close\r\n";
  } else if (minor_version == 0) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
  out += response.body;
  return out;
}

}  // namespace yz
