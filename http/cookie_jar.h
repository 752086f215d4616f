// Pure text rules behind HttpRequest's cookie keeping and redirect following:
// reading Set-Cookie and Location out of a response's header block, the jar
// text an HttpRequest keeps its cookies in, and splitting and resolving URLs.
//
// A jar is a text that begins with "; " and holds every cookie as name, "=",
// value and "; ": the empty jar is "; ", the cookies a=1 and b=2 make
// "; a=1; b=2; ". A cookie is found by searching for "; " + name + "=", byte
// for byte, so names are case-sensitive.
//
// A header block is every response header line ending with CR LF. A
// Set-Cookie entry is the header's value up to and including its first ";";
// a header without attributes ends at its line end and gets the ";" added,
// so an entry is always "name=value;". A header is only recognised at the
// start of a line, so Content-Location is never taken for Location.
//
// Every function is pure and thread-safe, takes any bytes, and never fails:
// malformed pieces are skipped.
#ifndef YANZHOU_HTTP_COOKIE_JAR_H_
#define YANZHOU_HTTP_COOKIE_JAR_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

inline constexpr std::string_view kEmptyJar = "; ";

struct CookiePair {
  std::string name;
  std::string value;
  bool operator==(const CookiePair&) const = default;
};

// The Set-Cookie entries of a header block, in order, each ending with ";".
// A last header with no line end after it is not taken.
std::vector<std::string> scan_set_cookie_entries(std::string_view headers);
// The entry ends in "=deleted;", "=DELETED;" or "=Deleted;" (no other spelling).
bool is_deleted_cookie_entry(std::string_view entry);
// The entry is "name=;".
bool has_empty_cookie_value(std::string_view entry);

// Merges response entries into the jar: a known cookie is replaced in place
// (or cut out when deleted), an unknown one appended. With skip_deleted 1,
// deletions and empty values leave a known cookie alone. True when the jar
// changed.
bool merge_entries_into_jar(std::string& jar, const std::vector<std::string>& entries, int skip_deleted);
// Merges "a=1; b=2" pairs into the jar; true when it changed.
bool merge_pairs_into_jar(std::string& jar, std::string_view text);
// Removes the cookies named by "a; b=2" (a value names its cookie); true
// when the jar changed.
bool delete_names_from_jar(std::string& jar, std::string_view names);
// A caller's cookie text framed as a jar: "a=1" and "a=1;" both give "; a=1; ".
std::string frame_jar_text(std::string_view text);
// The jar without its framing ("; a=1; b=2; " gives "a=1; b=2"), read through
// the length recorded for it.
std::string unframed_jar(std::string_view jar, int recorded_length);
// The value of one jar cookie, or name=value with with_name; "" when absent.
std::string find_jar_cookie(std::string_view jar, std::string_view name, bool with_name);

// The live (not deleted) entries joined by "; ", without the final ";".
std::string join_live_cookies(std::string_view headers);
// The value of the first Set-Cookie of that name (any case); "" when absent.
std::string find_response_cookie(std::string_view headers, std::string_view name);
// What the response cookies write into a store: deleted entries become empty
// values, or with skip_deleted 1 are skipped like blank values.
std::vector<CookiePair> response_cookie_pairs(std::string_view headers, int skip_deleted);
// "a=1; b = 2" split into pairs at ";" and the first "="; pieces without "="
// are skipped.
std::vector<CookiePair> cookie_text_pairs(std::string_view text);

// The Location header's value with spaces trimmed; "" when there is none or
// its line has no end.
std::string find_location(std::string_view headers);

struct UrlParts {
  std::string scheme;  // "http://" or "https://"
  std::string host;
  int port = 0;
  std::string path;  // starts with "/"
  bool operator==(const UrlParts&) const = default;
};
// Scheme, host, port and path; nullopt for the empty URL. A URL without a
// scheme is taken as http://. An explicit port of 10 or less (or not a
// number) becomes 80; without one the scheme's port is used.
std::optional<UrlParts> split_url(std::string_view url);
// A Location value made absolute against url: "/x" gets url's scheme, host
// and port (always written), "//h/x" url's scheme, a value with its own
// http:// or https:// stays as it is, anything else replaces the last path
// segment of url.
std::string resolve_location(std::string_view url, std::string_view location);

}  // namespace yz

#endif  // YANZHOU_HTTP_COOKIE_JAR_H_
