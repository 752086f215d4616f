// Feeds arbitrary bytes to the response-header scanners, the URL splitter
// and the cookie jar operations, and checks the jar keeps its framing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/cookie_jar.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line (if any) is also used as a URL and as cookie text.
  std::string_view first = input.substr(0, input.find('\n'));

  std::vector<std::string> entries = yz::scan_set_cookie_entries(input);
  for (const std::string& entry : entries) check(!entry.empty() && entry.back() == ';');
  yz::join_live_cookies(input);
  yz::find_response_cookie(input, first.substr(0, 8));
  yz::response_cookie_pairs(input, 0);
  yz::response_cookie_pairs(input, 1);
  yz::cookie_text_pairs(input);
  std::string location = yz::find_location(input);

  if (std::optional<yz::UrlParts> parts = yz::split_url(first)) {
    check(!parts->path.empty() && parts->path.front() == '/');
    check(parts->port > 10);
  } else {
    check(first.empty());
  }
  yz::resolve_location(first, location);
  yz::resolve_location(first, input);

  for (int skip_deleted : {0, 1}) {
    std::string jar(yz::kEmptyJar);
    yz::merge_entries_into_jar(jar, entries, skip_deleted);
    check(jar.starts_with(yz::kEmptyJar) && jar.ends_with(yz::kEmptyJar));
    yz::merge_pairs_into_jar(jar, first);
    yz::delete_names_from_jar(jar, input);
    check(jar.starts_with(yz::kEmptyJar));
    std::string unframed = yz::unframed_jar(jar, static_cast<int>(jar.size()));
    check(unframed.size() + 4 <= jar.size() || unframed.empty());
    yz::find_jar_cookie(jar, first, skip_deleted == 1);
  }
  std::string framed = yz::frame_jar_text(input);
  check(framed.starts_with(yz::kEmptyJar) && framed.ends_with(yz::kEmptyJar));
  return 0;
}
