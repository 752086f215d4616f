#include "text/code_page.h"

#include <bit>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include "text/icu_converter.h"
#include "text/text_view.h"
#include "text/unit_scan.h"

namespace yz {
namespace {

using text_internal::as_text;
using text_internal::Charset;
using text_internal::charset_for_code_page;
using text_internal::decode_append;
using text_internal::encode_append;
using text_internal::transcode_append;

// The units of a little-endian UTF-16 byte buffer; an odd last byte is not
// part of any unit and is ignored.
std::u16string units_of(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  if constexpr (std::endian::native == std::endian::little) {
    // The bytes are the units' own layout here, so one copy does it.
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
  } else {
    for (size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
  }
  return units;
}

ByteBuffer bytes_of(std::u16string_view units) {
  ByteBuffer bytes(units.size() * 2, '\0');
  if constexpr (std::endian::native == std::endian::little) {
    if (!units.empty()) std::memcpy(bytes.data(), units.data(), units.size() * sizeof(char16_t));
  } else {
    for (size_t i = 0; i < units.size(); ++i) {
      bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
  }
  return bytes;
}

std::u16string_view up_to_zero_unit(std::u16string_view units) {
  return units.substr(0, text_internal::first_zero_unit(units));
}

std::string cut_at_zero(std::string text) {
  text.resize(as_text(text).size());
  return text;
}

// Whether a unit may be a combining mark. Chinese text is almost all
// ideographs and full-width forms, none of which combine; they are passed
// over without asking ICU about each one.
bool may_combine(char16_t unit) {
  if (unit < 0x300) return false;
  if (unit >= 0x4E00 && unit <= 0x9FFF) return false;  // CJK unified ideographs
  if (unit >= 0xFF01 && unit <= 0xFF5E) return false;  // full-width ASCII forms
  return u_getCombiningClass(unit) != 0;
}

bool has_combining_mark(std::u16string_view units) {
  for (char16_t unit : units) {
    if (may_combine(unit)) return true;
  }
  return false;
}

// A base character followed by combining marks is folded into its
// precomposed form where one exists, so that "e" + U+0301 reaches GBK as
// the single character é rather than "e?". Only base+mark pairs are
// composed; singletons such as compatibility ideographs are left alone.
// Callers skip texts without any mark (has_combining_mark).
std::u16string compose_marks(std::u16string_view units) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::u16string(units);

  std::u16string out;
  out.reserve(units.size());
  UChar32 base = U_SENTINEL;  // the last code point written, while it can still compose
  size_t base_at = 0;
  for (size_t i = 0; i < units.size();) {
    UChar32 c;
    U16_NEXT(units.data(), i, units.size(), c);
    if (base != U_SENTINEL && u_getCombiningClass(c) != 0) {
      UChar32 composed = unorm2_composePair(nfc, base, c);
      if (composed >= 0) {
        out.resize(base_at);
        base = composed;
        if (U_IS_BMP(composed)) {
          out.push_back(static_cast<char16_t>(composed));
        } else {
          out.push_back(static_cast<char16_t>(U16_LEAD(composed)));
          out.push_back(static_cast<char16_t>(U16_TRAIL(composed)));
        }
        continue;
      }
    }
    base_at = out.size();
    base = u_getCombiningClass(c) == 0 ? c : U_SENTINEL;
    if (U_IS_BMP(c)) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

// Allocation failure is the one way a conversion can throw; it becomes the
// empty result, so that no exception leaves the library.
template <typename Result, typename Body>
Result empty_on_failure(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return Result();
  }
}

}  // namespace

std::u16string to_utf16_units(std::string_view text, unsigned code_page) {
  return empty_on_failure<std::u16string>([&]() -> std::u16string {
    std::u16string units;
    decode_append(charset_for_code_page(code_page), text, units);
    return units;
  });
}

std::string from_utf16_units(std::u16string_view units, unsigned code_page) {
  return empty_on_failure<std::string>([&]() -> std::string {
    std::string text;
    encode_append(charset_for_code_page(code_page), units, text);
    return text;
  });
}

ByteBuffer gbk_to_utf16(std::string_view text, bool strip_terminator) {
  return empty_on_failure<ByteBuffer>([&]() -> ByteBuffer {
    text = as_text(text);
    if (text.empty()) return {};
    std::u16string units = to_utf16_units(text, kCodePageGbk);
    if (!strip_terminator) units.push_back(u'\0');
    return bytes_of(units);
  });
}

std::string utf16_to_gbk(std::string_view bytes) {
  return empty_on_failure<std::string>([&]() -> std::string {
    const std::u16string units = units_of(bytes);
    const std::u16string_view text = up_to_zero_unit(units);
    if (!has_combining_mark(text)) return cut_at_zero(from_utf16_units(text, kCodePageGbk));
    return cut_at_zero(from_utf16_units(compose_marks(text), kCodePageGbk));
  });
}

ByteBuffer text_to_utf16(std::string_view text, std::optional<unsigned> code_page) {
  return empty_on_failure<ByteBuffer>([&]() -> ByteBuffer {
    std::u16string units = to_utf16_units(as_text(text), code_page.value_or(kCodePageUtf8));
    units.push_back(u'\0');
    return bytes_of(units);
  });
}

std::string utf16_to_text(std::string_view bytes, std::optional<unsigned> code_page) {
  return empty_on_failure<std::string>([&]() -> std::string {
    std::u16string units = units_of(bytes);
    return cut_at_zero(from_utf16_units(up_to_zero_unit(units), code_page.value_or(kCodePageSystem)));
  });
}

std::string utf8_to_gbk(std::string_view text) {
  return empty_on_failure<std::string>([&]() -> std::string {
    std::string out;
    transcode_append(Charset::kGbk, Charset::kUtf8, as_text(text), out);
    return out;
  });
}

std::string gbk_to_utf8(std::string_view text) {
  return empty_on_failure<std::string>([&]() -> std::string {
    std::string out;
    transcode_append(Charset::kUtf8, Charset::kGbk, as_text(text), out);
    return out;
  });
}

ByteBuffer gbk_to_utf8_bytes(std::string_view text) {
  return empty_on_failure<ByteBuffer>([&]() -> ByteBuffer {
    text = as_text(text);
    if (text.empty()) return {};
    ByteBuffer bytes = gbk_to_utf8(text);
    bytes.push_back('\0');
    return bytes;
  });
}

ByteBuffer utf16_to_utf8_bytes(std::string_view bytes) {
  return empty_on_failure<ByteBuffer>([&]() -> ByteBuffer { return from_utf16_units(units_of(bytes), kCodePageUtf8); });
}

std::string utf8_bytes_to_text(std::string_view bytes, std::optional<unsigned> code_page) {
  return empty_on_failure<std::string>([&]() -> std::string {
    std::u16string units = to_utf16_units(bytes, kCodePageUtf8);
    return cut_at_zero(from_utf16_units(units, code_page.value_or(kCodePageGbk)));
  });
}

std::string utf16_bytes_to_text(std::string_view bytes, std::optional<unsigned> code_page) {
  return empty_on_failure<std::string>([&]() -> std::string {
    std::u16string units = units_of(bytes);
    return cut_at_zero(from_utf16_units(units, code_page.value_or(kCodePageGbk)));
  });
}

std::string wide_string_to_text(const char16_t* text, std::optional<unsigned> code_page) {
  return empty_on_failure<std::string>([&]() -> std::string {
    if (text == nullptr) return {};
    return cut_at_zero(from_utf16_units(std::u16string_view(text), code_page.value_or(kCodePageGbk)));
  });
}

}  // namespace yz
