/*
 * Reads Set-Cookie and Location values out of a raw header block, keeps the framed jar text up to
 * date from them or from caller text, and splits and resolves URLs for redirects. Every scanned
 * entry ends in ";", and the response functions cut values against that final character. Jar edits
 * find a cookie by its "; name=" key and its end by the next "; ", so each edit must leave the jar
 * in the frame that frame_jar_text builds.
 */
#include "http/cookie_jar.h"

#include <algorithm>
#include <cstddef>

#include "http/http_text.h"
#include "text/ascii.h"

namespace yz {
namespace {

constexpr std::string_view kSetCookie = "Set-Cookie:";
constexpr std::string_view kLocation = "Location:";

using http_text::trim;
using http_text::trim_leading;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Where the next header line named `name` starts its value, searching lines
// that begin at or after `from`; npos when there is none.
size_t find_header_value(std::string_view headers, std::string_view name, size_t from) {
  // Lines are found by the "\n" before them, and a match returns the index just past the colon, so
  // the value still starts with its blanks.
  size_t line = from;
  while (line < headers.size()) {
    if (starts_with_ignoring_ascii_case(headers.substr(line), name)) return line + name.size();
    size_t end = headers.find('\n', line);
    if (end == std::string_view::npos) break;
    line = end + 1;
  }
  return std::string_view::npos;
}

// Splits text at every ";" and hands each piece, leading blanks removed, to fn.
template <typename Fn>
void for_each_piece(std::string_view text, Fn fn) {
  size_t start = 0;
  // Running while start <= size lets an empty text, or the piece after a final ";", still reach fn
  // once; callers skip pieces without "=".
  while (start <= text.size()) {
    size_t semi = text.find(';', start);
    size_t end = semi == std::string_view::npos ? text.size() : semi;
    fn(trim_leading(text.substr(start, end - start)));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
}

// The key a jar cookie is found by.
std::string jar_key(std::string_view name) {
  // The leading "; " keeps the key for "a" from matching the tail of a name such as "xa".
  std::string key(kEmptyJar);
  key.append(name);
  key.push_back('=');
  return key;
}

}  // namespace

std::vector<std::string> scan_set_cookie_entries(std::string_view headers) {
  std::vector<std::string> entries;
  size_t from = 0;
  for (;;) {
    size_t value = find_header_value(headers, kSetCookie, from);
    if (value == std::string_view::npos) break;
    // For "Set-Cookie: a=1; Path=/\r\n" the body becomes "a=1" and the entry "a=1;".
    size_t end = value;
    while (end < headers.size() && headers[end] != ';' && !is_line_end(headers[end])) ++end;
    if (end == headers.size()) break;  // a header cut off before its end
    std::string_view body = trim(headers.substr(value, end - value));
    if (!body.empty()) {
      std::string entry(body);
      entry.push_back(';');
      entries.push_back(std::move(entry));
    }
    // The next search starts at the ";" or line end just reached, and find_header_value then moves
    // on to the next line.
    from = end;
  }
  return entries;
}

bool is_deleted_cookie_entry(std::string_view entry) {
  if (entry.size() < 9) return false;
  std::string_view tail = entry.substr(entry.size() - 9);
  return tail == "=deleted;" || tail == "=DELETED;" || tail == "=Deleted;";
}

bool has_empty_cookie_value(std::string_view entry) { return entry.size() >= 2 && entry[entry.size() - 2] == '='; }

bool merge_entries_into_jar(std::string& jar, const std::vector<std::string>& entries, int skip_deleted) {
  bool changed = false;
  for (const std::string& entry : entries) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // For entry "a=1;" the key is "; a=", keeping the "=" so that "a" does not match "ab".
    std::string key(kEmptyJar);
    key.append(entry, 0, eq + 1);
    bool deleted = is_deleted_cookie_entry(entry);
    size_t at = jar.find(key);
    if (at == std::string::npos) {
      // A deletion of a cookie the jar does not hold adds nothing, whatever skip_deleted says.
      if (deleted) continue;
      jar += entry;
      jar += ' ';
      changed = true;
      continue;
    }
    // Only known cookies reach this check, so with skip_deleted 1 an unknown "a=;" is still
    // appended above.
    if (skip_deleted == 1 && has_empty_cookie_value(entry)) continue;
    size_t end = jar.find(kEmptyJar, at + key.size());
    if (end == std::string::npos) continue;
    // Deleting a from "; a=1; b=2; ": at is 0, the key is 4 long, end is 5, and erase(1, 5) drops
    // " a=1;", leaving "; b=2; ".
    if (deleted) {
      if (skip_deleted == 1) continue;
      // From the space before the name through the ";" that ends the cookie.
      jar.erase(at + 1, end - at);
    } else {
      // The entry brings its own ";": "; a=1; b=2; " with "a=9;" is replace(2, 4) and gives ";
      // a=9; b=2; ".
      jar.replace(at + 2, end + 1 - (at + 2), entry);
    }
    changed = true;
  }
  return changed;
}

bool merge_pairs_into_jar(std::string& jar, std::string_view text) {
  bool changed = false;
  for_each_piece(text, [&](std::string_view piece) {
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    std::string key = jar_key(piece.substr(0, eq));
    // Pieces carry no ";", so a new one gets the whole "; " after it, and a known one is replaced
    // up to its closing ";": "; a=1; " with "a=5" is replace(2, 3).
    size_t at = jar.find(key);
    if (at == std::string::npos) {
      jar.append(piece);
      jar.append(kEmptyJar);
      changed = true;
      return;
    }
    size_t end = jar.find(kEmptyJar, at + key.size());
    if (end == std::string::npos) return;
    jar.replace(at + 2, end - (at + 2), piece);
    changed = true;
  });
  return changed;
}

bool delete_names_from_jar(std::string& jar, std::string_view names) {
  bool changed = false;
  for_each_piece(names, [&](std::string_view piece) {
    std::string_view name = piece.substr(0, piece.find('='));
    if (name.empty()) return;
    std::string key = jar_key(name);
    size_t at = jar.find(key);
    if (at == std::string::npos) return;
    size_t end = jar.find(kEmptyJar, at + key.size());
    if (end == std::string::npos) return;
    // From the "; " before the name up to the "; " after it: "; a=1; b=2; " becomes "; b=2; ".
    jar.erase(at, end - at);
    changed = true;
  });
  return changed;
}

std::string frame_jar_text(std::string_view text) {
  std::string jar;
  if (!text.starts_with(kEmptyJar)) jar.append(kEmptyJar);
  if (text.ends_with(kEmptyJar)) {
    jar.append(text);
    return jar;
  }
  // Trailing blanks would end up inside the last cookie's value and hide
  // every cookie appended after it.
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  jar.append(text);
  // True here only when text was empty or all blanks, leaving the bare "; ".
  if (jar.ends_with(kEmptyJar)) return jar;
  if (jar.back() != ';') jar.push_back(';');
  jar.push_back(' ');
  return jar;
}

std::string unframed_jar(std::string_view jar, int recorded_length) {
  if (recorded_length < 4 || jar.size() < 2) return "";
  // The recorded length counts both "; " frames; "; a=1; b=2; " with 12 gives substr(2, 8), "a=1;
  // b=2".
  size_t length = std::min<size_t>(static_cast<size_t>(recorded_length) - 4, jar.size() - 2);
  return std::string(jar.substr(2, length));
}

std::string find_jar_cookie(std::string_view jar, std::string_view name, bool with_name) {
  if (name.empty()) return "";
  std::string key = jar_key(name);
  size_t at = jar.find(key);
  if (at == std::string_view::npos) return "";
  size_t value = at + key.size();
  // In "; a=1; b=2; ", b gives "2", or "b=2" with with_name.
  size_t end = jar.find(';', value);
  if (end == std::string_view::npos) end = jar.size();
  size_t from = with_name ? at + 2 : value;
  return std::string(jar.substr(from, end - from));
}

std::string join_live_cookies(std::string_view headers) {
  std::string joined;
  for (const std::string& entry : scan_set_cookie_entries(headers)) {
    if (is_deleted_cookie_entry(entry)) continue;
    joined += entry;
    joined += ' ';
  }
  // The last entry's ";" and blank are the two characters dropped.
  if (!joined.empty()) joined.resize(joined.size() - 2);
  return joined;
}

std::string find_response_cookie(std::string_view headers, std::string_view name) {
  for (const std::string& entry : scan_set_cookie_entries(headers)) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (!equal_ignoring_ascii_case(std::string_view(entry).substr(0, eq), name)) continue;
    // Names match in any ASCII case, unlike jar lookups; "a=1;" gives "1".
    return entry.substr(eq + 1, entry.size() - 1 - (eq + 1));
  }
  return "";
}

std::vector<CookiePair> response_cookie_pairs(std::string_view headers, int skip_deleted) {
  std::vector<CookiePair> pairs;
  for (const std::string& entry : scan_set_cookie_entries(headers)) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    CookiePair pair{entry.substr(0, eq), ""};
    if (is_deleted_cookie_entry(entry)) {
      if (skip_deleted == 1) continue;
    } else {
      pair.value = entry.substr(eq + 1, entry.size() - 1 - (eq + 1));
      if (skip_deleted == 1 && trim_leading(pair.value).empty()) continue;
    }
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

std::vector<CookiePair> cookie_text_pairs(std::string_view text) {
  std::vector<CookiePair> pairs;
  for_each_piece(text, [&](std::string_view piece) {
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return;
    // Only leading blanks are trimmed, so "b = 2" gives name "b " and value " 2".
    pairs.push_back({std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1))});
  });
  return pairs;
}

std::string find_location(std::string_view headers) {
  size_t value = find_header_value(headers, kLocation, 0);
  if (value == std::string_view::npos) return "";
  size_t end = value;
  while (end < headers.size() && !is_line_end(headers[end])) ++end;
  if (end == headers.size()) return "";
  return std::string(trim(headers.substr(value, end - value)));
}

std::optional<UrlParts> split_url(std::string_view url) {
  if (url.empty()) return std::nullopt;
  UrlParts parts;
  size_t host = 0;
  bool https = false;
  if (url.size() >= 8 && starts_with_ignoring_ascii_case(url, "https://")) {
    https = true;
    host = 8;
  } else if (url.size() >= 8 && starts_with_ignoring_ascii_case(url, "http://")) {
    host = 7;
  }
  parts.scheme = https ? "https://" : "http://";
  std::string work(url);
  size_t slash = work.find('/', host);
  if (slash == std::string::npos) {
    work.push_back('/');
    slash = work.size() - 1;
  }
  parts.path = work.substr(slash);
  // A port is at most six characters before the path.
  size_t search_from = slash >= host + 7 ? slash - 7 : host;
  size_t colon = work.find(':', search_from);
  if (colon != std::string::npos && colon < slash) {
    long port = 0;
    size_t i = colon + 1;
    bool negative = i < slash && work[i] == '-';
    if (i < slash && (work[i] == '-' || work[i] == '+')) ++i;
    for (; i < slash && work[i] >= '0' && work[i] <= '9'; ++i) port = port * 10 + (work[i] - '0');
    if (negative) port = -port;
    // Only a sign and leading digits count, so ":8a" reads 8 and then becomes 80, even for https.
    parts.port = port <= 10 ? 80 : static_cast<int>(port);
    parts.host = work.substr(host, colon - host);
  } else {
    parts.port = https ? 443 : 80;
    parts.host = work.substr(host, slash - host);
  }
  return parts;
}

std::string resolve_location(std::string_view url, std::string_view location) {
  if (location.empty()) return "";
  if (location.front() == '/') {
    std::optional<UrlParts> parts = split_url(url);
    if (!parts) return std::string(location);
    if (location.starts_with("//")) return parts->scheme + std::string(location.substr(2));
    return parts->scheme + parts->host + ":" + std::to_string(parts->port) + std::string(location);
  }
  if (starts_with_ignoring_ascii_case(location, "http://") || starts_with_ignoring_ascii_case(location, "https://")) {
    return std::string(location);
  }
  size_t host = 0;
  if (url.size() >= 8 && starts_with_ignoring_ascii_case(url, "https://")) {
    host = 8;
  } else if (url.size() >= 8 && starts_with_ignoring_ascii_case(url, "http://")) {
    host = 7;
  }
  size_t last = url.rfind('/');
  // No "/" after the host: the URL is the site itself, its path is "/".
  if (last == std::string_view::npos || last < host) {
    return std::string(url) + "/" + std::string(location);
  }
  return std::string(url.substr(0, last + 1)) + std::string(location);
}

}  // namespace yz
