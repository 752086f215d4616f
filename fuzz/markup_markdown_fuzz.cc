// Feeds arbitrary documents to the Markdown block finder and splice; the
// properties are in markup_fuzz_support.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/markup_fuzz_support.h"
#include "rewrite/markup_markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  yz::markup_fuzz::fuzz_splice(
      data, size, [](std::string_view source) { return yz::parse_markdown_article(source); },
      [](const std::string& markdown) { return yz::markup_test::rendered_elements(markdown); });
  return 0;
}
