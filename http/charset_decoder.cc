#include "http/charset_decoder.h"

#include <climits>
#include <memory>

#include <unicode/ucnv.h>

#include "text/code_page.h"

namespace yz {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

}  // namespace

std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset) {
  // ICU opens its default converter for an empty name; a page that names no
  // charset is not to be decoded at all.
  if (charset.empty()) return std::nullopt;
  try {
    const std::string name(charset);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter) return std::nullopt;

    // Streamed through a fixed buffer so that a body of any size converts
    // without one allocation sized by a guess.
    std::u16string units;
    units.reserve(bytes.size());
    UChar buffer[16384];
    const char* source = bytes.data();
    const char* const source_end = bytes.data() + bytes.size();
    for (;;) {
      UChar* target = buffer;
      status = U_ZERO_ERROR;
      ucnv_toUnicode(converter.get(), &target, buffer + std::size(buffer), &source, source_end, nullptr, /*flush=*/true,
                     &status);
      units.append(reinterpret_cast<const char16_t*>(buffer), target - buffer);
      if (status == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_FAILURE(status)) return std::nullopt;
      break;
    }
    std::u16string_view text = units;
    if (!text.empty() && text.front() == u'\xFEFF') text.remove_prefix(1);
    return from_utf16_units(text, kCodePageGbk);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace yz
