/*
 * Keeps process-wide cookies in one mutex-guarded vector, each with a lower-case host, a directory
 * path and a creation counter. set_cookie and get_cookie both reduce the URL through place_of,
 * which drops query and fragment; set_cookie stores under the path's directory, get_cookie matches
 * by equal host and path prefix.
 */
#include "http/cookie_store.h"

#include <algorithm>
#include <optional>

#include "http/cookie_jar.h"
#include "text/ascii.h"

namespace yz {
namespace {

struct Place {
  std::string host;
  std::string path;  // the URL's path without query or fragment
};

std::optional<Place> place_of(std::string_view url) {
  std::optional<UrlParts> parts = split_url(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  Place place;
  place.host = lower_ascii(parts->host);
  std::string_view path = parts->path;
  path = path.substr(0, path.find_first_of("?#"));
  place.path = std::string(path);
  return place;
}

// Cookies set without a path belong to the directory of the URL's path.
std::string directory_of(std::string_view path) {
  size_t last = path.rfind('/');
  // Paths from split_url begin with "/", so "/a/b.html" and "/a/" both give "/a/".
  return last == std::string_view::npos ? std::string("/") : std::string(path.substr(0, last + 1));
}

}  // namespace

CookieStore& CookieStore::process() {
  // A function-local static is built once, on first use, even with concurrent callers.
  static CookieStore store;
  return store;
}

bool CookieStore::set_cookie(std::string_view url, std::string_view name, std::string_view data) {
  std::optional<Place> place = place_of(url);
  if (!place) return false;
  std::string cookie_name(name);
  std::string value(data);
  if (name.empty()) {
    std::string_view pair = data.substr(0, data.find(';'));
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return false;
    // Only leading blanks leave the name; "a= 1" stores the value " 1".
    cookie_name = std::string(pair.substr(0, eq));
    value = std::string(pair.substr(eq + 1));
    while (!cookie_name.empty() && cookie_name.front() == ' ') cookie_name.erase(0, 1);
  }
  if (cookie_name.empty()) return false;
  std::string path = directory_of(place->path);
  std::lock_guard<std::mutex> lock(mutex_);
  for (Cookie& cookie : cookies_) {
    if (cookie.host == place->host && cookie.path == path && cookie.name == cookie_name) {
      // The order stays, so the cookie keeps its first place in get_cookie's sorting.
      cookie.value = std::move(value);
      return true;
    }
  }
  cookies_.push_back({place->host, std::move(path), std::move(cookie_name), std::move(value), next_order_++});
  return true;
}

std::string CookieStore::get_cookie(std::string_view url, std::string_view name) const {
  std::optional<Place> place = place_of(url);
  if (!place) return "";
  std::vector<const Cookie*> matches;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Cookie& cookie : cookies_) {
    if (cookie.host != place->host || !place->path.starts_with(cookie.path)) continue;
    if (!name.empty() && cookie.name != name) continue;
    matches.push_back(&cookie);
  }
  // The lock is still held because matches points into cookies_. A cookie under "/d/" set after
  // one under "/" still comes first for "/d/x".
  std::stable_sort(matches.begin(), matches.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->order < b->order;
  });
  std::string text;
  for (const Cookie* cookie : matches) {
    if (!text.empty()) text += "; ";
    text += cookie->name;
    text += '=';
    text += cookie->value;
  }
  return text;
}

void CookieStore::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_.clear();
}

}  // namespace yz
