// Feeds arbitrary pages to the HTML block finder and splice (the properties
// are in markup_fuzz_support.h), and checks the guard's promise: a page it
// passes is not nested by the parser much deeper than kMaxHtmlDepth.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/markup_fuzz_support.h"
#include "rewrite/markup_html.h"
#include "rewrite/markup_html_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  yz::markup_fuzz::fuzz_splice(
      data, size,
      [](std::string_view source) {
        return yz::parse_html_article(source, yz::HtmlOptions{.rewrite_alt_text = true, .rewrite_head = true});
      },
      [](const std::string& html) { return yz::markup_test::element_sequence(html); });
  if (size > 1) {
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    if (yz::check_html_guard(page).ok)
      yz::markup_fuzz::check(yz::markup_test::parsed_depth(page) <= 4 * yz::kMaxHtmlDepth);
  }
  return 0;
}
