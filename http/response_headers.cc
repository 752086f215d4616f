/*
 * Reads the raw response header text in two ways: the status from a fixed nine-byte offset into
 * the first line, and a line-by-line walk that gathers the name=value part of each Set-Cookie line
 * and keeps the last Location value.
 */
#include "http/response_headers.h"

#include "http/http_text.h"
#include "text/ascii.h"

namespace yz {

namespace {

using http_text::trim;

constexpr std::string_view kSetCookie = "Set-Cookie";
constexpr std::string_view kLocation = "Location: ";

}  // namespace

std::string status_from_headers(std::string_view raw_headers) {
  constexpr size_t kStatusAt = 9;
  // Ten bytes at least are needed for one status byte after the prefix.
  if (raw_headers.size() <= kStatusAt) return std::string();
  std::string_view rest = raw_headers.substr(kStatusAt);
  return std::string(rest.substr(0, rest.find("\r\n")));
}

ResponseHeaderFacts read_header_lines(std::string_view raw_headers, const std::function<void()>& after_each_line) {
  ResponseHeaderFacts facts;
  try {
    for (;;) {
      const size_t end = raw_headers.find("\r\n");
      const std::string_view line = raw_headers.substr(0, end);
      // Header names are case-insensitive: a server that writes "set-cookie"
      // sets a cookie all the same.
      const size_t separator = line.find(": ");
      if (separator != std::string_view::npos && equal_ignoring_ascii_case(line.substr(0, separator), kSetCookie)) {
        // The name compare fixed the name at ten bytes, so this skips "Set-Cookie:". For
        // "Set-Cookie: a=1; Path=/", the trimmed part before ";" is "a=1".
        std::string_view value = line.substr(kSetCookie.size() + 1);  // after "Set-Cookie:"
        std::string_view cookie = trim(value.substr(0, value.find(';')));
        if (!cookie.empty()) {
          facts.cookies.append(cookie);
          facts.cookies.append("; ");
        }
      }
      // Matched with its ": " included and in any case; a later Location line overwrites an
      // earlier one.
      if (line.size() >= kLocation.size() && equal_ignoring_ascii_case(line.substr(0, kLocation.size()), kLocation)) {
        facts.location = std::string(line.substr(kLocation.size()));
      }
      if (after_each_line) after_each_line();
      // A last line without CR LF has been read too before the walk stops.
      if (end == std::string_view::npos) break;
      raw_headers.remove_prefix(end + 2);
    }
    // Drops the "; " left after the last cookie.
    if (!facts.cookies.empty()) facts.cookies.resize(facts.cookies.size() - 2);
  } catch (...) {
    // Only allocation can fail here; what was read so far stands.
  }
  return facts;
}

}  // namespace yz
