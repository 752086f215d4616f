// Feeds arbitrary pages to the HTML block finder and splice (the properties
// are in markup_fuzz_support.h), and checks the guard's promise: a page it
// passes is not nested by the parser much deeper than kMaxHtmlDepth.
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/markup_fuzz_support.h"
#include "rewrite/markup_html.h"
#include "rewrite/markup_html_guard.h"

namespace {

std::size_t parsed_depth(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  std::size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> pending{{output->root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    for (unsigned i = 0; i < node->v.element.children.length; ++i) {
      pending.push_back({static_cast<const GumboNode*>(node->v.element.children.data[i]), depth + 1});
    }
  }
  gumbo_destroy_output(&options, output);
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  yz::markup_fuzz::fuzz_splice(
      data, size,
      [](std::string_view source) {
        return yz::parse_html_article(source, yz::HtmlOptions{.rewrite_alt_text = true, .rewrite_head = true});
      },
      [](const std::string& html) { return yz::markup_test::element_sequence(html); });
  if (size > 1) {
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    if (yz::check_html_guard(page).ok) yz::markup_fuzz::check(parsed_depth(page) <= 4 * yz::kMaxHtmlDepth);
  }
  return 0;
}
