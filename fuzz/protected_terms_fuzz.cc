// Masks arbitrary bytes with arbitrary term lists and caller spans, then
// restores: the masked text itself, and the masked text with every
// placeholder written back in another shape a service uses (letter case,
// bracket shapes, blanks inside, full-width forms). Both must give the
// article back byte for byte with nothing reported lost, and the masked
// text must hold exactly the placeholders of the mask; restoring says where
// each masked text went back, which is where the article had it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "rewrite/protected_terms.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string full_width_digits(std::size_t n) {
  std::string out;
  for (char d : std::to_string(n)) out += "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + d - '0'));
  return out;
}

// Placeholder n as a service may write it back, without touching anything
// around it.
std::string reshaped(std::size_t n, int shape) {
  switch (shape) {
    case 0:
      return "[yz" + std::to_string(n) + "]";
    case 1:
      return "【YZ" + std::to_string(n) + "】";
    case 2:
      return "[ Y Z " + std::to_string(n) + " ]";
    case 3:
      return "（Yz" + std::to_string(n) + "〕";
    default:
      return "［ＹＺ" + full_width_digits(n) + "］";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  yz::MaskOptions options;
  options.auto_detect = input.ConsumeBool();
  const int shape = input.ConsumeIntegralInRange<int>(0, 4);
  for (int k = input.ConsumeIntegralInRange<int>(0, 4); k > 0; --k) {
    options.terms.push_back(input.ConsumeRandomLengthString(12));
  }
  for (int k = input.ConsumeIntegralInRange<int>(0, 2); k > 0; --k) {
    std::size_t offset = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 16);
    options.extra_spans.push_back({offset, length});
  }
  const std::string article = input.ConsumeRemainingBytesAsString();

  const yz::MaskedText masked = yz::mask_protected(article, options);
  const std::vector<yz::ProtectedSpan> placeholders = yz::find_placeholders(masked.text);
  check(placeholders.size() == masked.occurrences.size());
  std::string translated;
  std::size_t copied = 0;
  for (std::size_t k = 0; k < placeholders.size(); ++k) {
    const yz::ProtectedSpan& p = placeholders[k];
    check(masked.text.compare(p.offset, p.length, yz::placeholder_text(k + 1)) == 0);
    translated.append(masked.text, copied, p.offset - copied);
    translated += reshaped(k + 1, shape);
    copied = p.offset + p.length;
  }
  translated.append(masked.text, copied);

  for (const std::string* text : {&masked.text, static_cast<const std::string*>(&translated)}) {
    const yz::RestoreOutcome outcome = yz::restore_protected(*text, masked);
    check(outcome.text == article);
    check(outcome.complete());
    check(outcome.missing_placeholders == 0 && outcome.repeated_placeholders == 0);
    check(outcome.kept == masked.tallies.size());
    // The article came back, so each masked text went back where it was.
    check(outcome.restored_at.size() == masked.occurrences.size());
    for (std::size_t k = 0; k < masked.occurrences.size(); ++k) {
      const yz::MaskedOccurrence& occurrence = masked.occurrences[k];
      check(outcome.restored_at[k] == occurrence.article_offset);
      check(article.compare(occurrence.article_offset, occurrence.original.size(), occurrence.original) == 0);
    }
  }
  return 0;
}
