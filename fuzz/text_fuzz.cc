// Feeds arbitrary bytes to percent-decoding, batch replacement and every
// code-page conversion, and checks the properties that must hold for any
// input: decoding never grows a text, encoding then decoding gives the text
// back, replacing a text by itself changes nothing, and UTF-16 results come
// in whole units.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/code_page.h"
#include "text/replace_many.h"
#include "text/url_codec.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string_view text_of(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

void fuzz_url_codec(std::string_view input, bool flag) {
  const std::string decoded = yz::url_decode(input, flag);
  if (!flag) check(decoded.size() <= text_of(input).size());
  check(yz::url_decode(yz::url_encode(input, flag)) == text_of(input));
}

// Input layout: text \xFF find \xFF replacement, with options from `control`.
void fuzz_replace(std::string_view input, uint8_t control) {
  const size_t first = input.find('\xFF');
  const size_t second = first == std::string_view::npos ? first : input.find('\xFF', first + 1);
  const std::string_view text = input.substr(0, first);
  const std::string_view find =
      first == std::string_view::npos ? std::string_view() : input.substr(first + 1, second - first - 1);
  const std::string_view replacement = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);
  yz::ReplaceOptions options;
  if (control & 0x10) options.max_count = static_cast<long>(control & 0x07) - 1;
  if (control & 0x20) options.start = static_cast<long>(text.size() * (control & 0x03) / 3);
  if (control & 0x40) options.case_sensitive = (control & 0x80) != 0;

  const std::string result = yz::replace_many(text, options, find, replacement, replacement, find, find, find);
  (void)result;
  // Replacing a text by itself (matching case exactly) is the identity.
  options.case_sensitive = true;
  check(yz::replace_many(text, options, find, find) == text_of(text));
}

void fuzz_conversions(std::string_view input, uint8_t control) {
  const unsigned code_pages[] = {yz::kCodePageSystem, yz::kCodePageGbk, yz::kCodePageUtf8, 1252};
  const unsigned code_page = code_pages[control & 0x03];

  const std::string utf8 = yz::gbk_to_utf8(input);
  const std::string gbk = yz::utf8_to_gbk(input);
  // GBK that came out of a conversion survives a round trip through UTF-8.
  check(yz::utf8_to_gbk(yz::gbk_to_utf8(gbk)) == gbk);
  check(yz::gbk_to_utf16(input).size() % 2 == 0);
  check(yz::text_to_utf16(input, code_page).size() % 2 == 0);
  (void)yz::utf16_to_gbk(input);
  (void)yz::utf16_to_text(input, code_page);
  (void)yz::gbk_to_utf8_bytes(input);
  (void)yz::utf16_to_utf8_bytes(input);
  (void)yz::utf8_bytes_to_text(input, code_page);
  (void)yz::utf16_bytes_to_text(input, code_page);
  const std::u16string units = yz::to_utf16_units(input, code_page);
  (void)yz::from_utf16_units(units, code_page);
  (void)yz::wide_string_to_text(units.c_str(), code_page);
  (void)utf8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (control >> 6) {
    case 0:
      fuzz_url_codec(input, control & 1);
      break;
    case 1:
      fuzz_replace(input, static_cast<uint8_t>(control << 2));
      break;
    default:
      fuzz_conversions(input, control);
      break;
  }
  return 0;
}
