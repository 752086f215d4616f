// Cuts arbitrary bytes (invalid UTF-8 included) into request-sized pieces
// and takes them apart into lines: the pieces and the lines joined give the
// input back, no piece passes the limit unless it is one span the caller
// marked whole, and what fill_cut hands out fits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "rewrite/article_layout.h"
#include "rewrite/text_splitter.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool is_layout_blank_at(std::string_view s, std::size_t i) { return yz::blank_length_at(s.substr(i)) > 0; }

void fuzz_splitter(const std::string& text, std::size_t max_units, const std::vector<yz::WholeSpan>& whole) {
  const std::vector<std::size_t> cuts = yz::split_points(text, max_units, whole);
  const std::size_t limit = std::max<std::size_t>(max_units, 2);
  std::string joined;
  std::size_t begin = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    const std::size_t end = k < cuts.size() ? cuts[k] : text.size();
    check((end > begin || text.empty()) && end <= text.size());
    const std::string_view piece = std::string_view(text).substr(begin, end - begin);
    joined.append(piece);
    if (yz::utf16_length(piece) > limit) {
      // Only a span marked whole may pass the limit, and then the piece is
      // that span.
      check(std::any_of(whole.begin(), whole.end(), [&](const yz::WholeSpan& w) {
        return w.first <= begin && begin < w.second && w.second <= end;
      }));
    }
    begin = end;
  }
  check(joined == text);
  if (cuts.empty()) check(yz::utf16_length(text) <= limit || !whole.empty());

  const std::size_t fill = yz::fill_cut(text, max_units);
  check(fill <= text.size());
  if (fill > 0) check(yz::utf16_length(std::string_view(text).substr(0, fill)) <= max_units);
}

void fuzz_layout(const std::string& text) {
  const std::vector<yz::ArticleLine> lines = yz::split_article_lines(text);
  std::vector<std::string> texts;
  std::string joined;
  for (const yz::ArticleLine& line : lines) {
    texts.push_back(line.text);
    joined += line.lead + line.text + line.trail + line.line_end;
    check(line.text.find('\n') == std::string::npos);
    if (!line.text.empty()) {
      check(!is_layout_blank_at(line.text, 0));
      check(yz::trim_blanks(line.text) == line.text);
    }
  }
  check(joined == text);
  check(yz::join_article_lines(lines, texts) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t max_units = input.ConsumeIntegralInRange<std::size_t>(0, 40);
  // Spans marked whole, as the engine marks placeholders: apart and in order.
  std::vector<yz::WholeSpan> whole;
  std::size_t from = 0;
  for (int k = input.ConsumeIntegralInRange<int>(0, 3); k > 0; --k) {
    const std::size_t first = from + input.ConsumeIntegralInRange<std::size_t>(0, 40);
    const std::size_t second = first + input.ConsumeIntegralInRange<std::size_t>(1, 60);
    whole.emplace_back(first, second);
    from = second;
  }
  const std::string text = input.ConsumeRemainingBytesAsString();
  whole.erase(
      std::remove_if(whole.begin(), whole.end(), [&](const yz::WholeSpan& w) { return w.second > text.size(); }),
      whole.end());
  fuzz_splitter(text, max_units, whole);
  fuzz_layout(text);
  return 0;
}
