// CookieStore: cookies kept for the whole process, keyed by URL, for
// HttpRequest's cookie mode 2.
//
// A cookie set for a URL belongs to that URL's host (any port, any scheme)
// and to the directory of its path; it is sent for every URL of that host
// whose path lies under that directory. Cookies carry no expiry: they live
// until clear() or the end of the process. Never written to disk.
//
// Every member is safe to call from any thread.
#ifndef YANZHOU_HTTP_COOKIE_STORE_H_
#define YANZHOU_HTTP_COOKIE_STORE_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

class CookieStore {
 public:
  // The one store of the process.
  static CookieStore& process();

  CookieStore() = default;
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // Keeps name=value for url; the same name on the same host and path gets
  // the new value in place. With an empty name, data is "name=value" (text
  // after a ";" is not read). False, storing nothing, for a URL without a
  // host or a cookie without a name.
  bool set_cookie(std::string_view url, std::string_view name, std::string_view data);
  // "a=1; b=2": the cookies that apply to url, longer paths first, then in
  // the order they were first set; with a name only cookies of that name.
  // "" when none applies.
  std::string get_cookie(std::string_view url, std::string_view name = {}) const;
  void clear();

 private:
  struct Cookie {
    std::string host;  // lower case, without port
    std::string path;  // ends with "/"
    std::string name;
    std::string value;
    std::uint64_t order = 0;
  };

  mutable std::mutex mutex_;
  std::vector<Cookie> cookies_;
  std::uint64_t next_order_ = 0;
};

}  // namespace yz

#endif  // YANZHOU_HTTP_COOKIE_STORE_H_
