#include "text/icu_converter.h"

#include <new>

#include <unicode/ucnv.h>

#include "text/unit_scan.h"

namespace yz::text_internal {
namespace {

// Two converters per thread, opened on first use and closed at thread exit.
// ICU converters carry state between calls, so each use starts with a reset.
class ThreadConverters {
 public:
  ThreadConverters() = default;
  ThreadConverters(const ThreadConverters&) = delete;
  ThreadConverters& operator=(const ThreadConverters&) = delete;
  ~ThreadConverters() {
    if (gbk_ != nullptr) ucnv_close(gbk_);
    if (utf8_ != nullptr) ucnv_close(utf8_);
  }

  UConverter* get(Charset charset) {
    UConverter*& slot = charset == Charset::kGbk ? gbk_ : utf8_;
    if (slot == nullptr) slot = open(charset);
    if (slot != nullptr) ucnv_reset(slot);
    return slot;
  }

 private:
  static UConverter* open(Charset charset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset == Charset::kGbk ? "cp936" : "UTF-8", &status);
    if (U_FAILURE(status)) return nullptr;
    if (charset == Charset::kGbk) {
      // The GBK default character is the question mark, whatever the table says.
      ucnv_setSubstChars(converter, "?", 1, &status);
    }
    return converter;
  }

  UConverter* gbk_ = nullptr;
  UConverter* utf8_ = nullptr;
};

UConverter* converter_for(Charset charset) {
  thread_local ThreadConverters converters;
  return converters.get(charset);
}

// Grows a buffer whose first `used` elements are kept; returns false when
// memory runs out, so that callers end the conversion with what they have.
template <typename String>
bool grow(String& buffer, size_t used, size_t wanted) {
  try {
    buffer.resize(used + wanted);
    return true;
  } catch (const std::bad_alloc&) {
    buffer.resize(used);
    return false;
  } catch (const std::length_error&) {
    buffer.resize(used);
    return false;
  }
}

// Appends ASCII bytes as units (or units as bytes) by widening in place; the
// iterator form of append would build a temporary string first.
template <typename To, typename From>
void append_ascii(std::basic_string<To>& out, std::basic_string_view<From> in) {
  const size_t base = out.size();
  out.resize(base + in.size());
  To* target = out.data() + base;
  for (size_t i = 0; i < in.size(); ++i) target[i] = static_cast<To>(in[i]);
}

// UTF-16 units as UTF-8, the way ICU's UTF-8 converter writes them: pairs
// become four bytes, a lone surrogate becomes U+FFFD. Writing them here
// spares the pivot buffer and per-unit callbacks of a converter pair.
void append_utf8(std::u16string_view units, std::string& out) {
  const size_t base = out.size();
  out.resize(base + units.size() * 3);
  unsigned char* target = reinterpret_cast<unsigned char*>(out.data() + base);
  unsigned char* const begin = target;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c < 0x80) {
      *target++ = static_cast<unsigned char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      const bool pair = c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if (!pair) {
        c = 0xFFFD;
      } else {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        // Four bytes for two units: still within the three bytes per unit
        // reserved above.
        *target++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *target++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *target++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *target++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        continue;
      }
    }
    if (c < 0x800) {
      *target++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *target++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      *target++ = static_cast<unsigned char>(0xE0 | (c >> 12));
      *target++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      *target++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(base + static_cast<size_t>(target - begin));
}

}  // namespace

Charset charset_for_code_page(unsigned code_page) { return code_page == 65001 ? Charset::kUtf8 : Charset::kGbk; }

void decode_append(Charset from, std::string_view bytes, std::u16string& out) {
  if (bytes.empty()) return;
  // ASCII is the same in GBK, UTF-8 and UTF-16, and most short texts (JSON
  // keys, numbers, URLs) are nothing else, as is an answer that escapes every
  // other character; they skip the converters entirely.
  if (all_ascii(bytes)) {
    append_ascii(out, bytes);
    return;
  }
  UConverter* converter = converter_for(from);
  if (converter == nullptr) return;
  const size_t base = out.size();
  // Neither decoder yields more units than it reads bytes.
  size_t capacity = bytes.size() + 8;
  if (!grow(out, base, capacity)) return;
  const char* source = bytes.data();
  const char* source_end = source + bytes.size();
  size_t used = base;
  for (;;) {
    UChar* target = reinterpret_cast<UChar*>(out.data()) + used;
    UChar* const target_begin = target;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, reinterpret_cast<UChar*>(out.data()) + out.size(), &source, source_end, nullptr,
                   true, &status);
    used += static_cast<size_t>(target - target_begin);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    if (!grow(out, used, out.size() - base)) return;
  }
  out.resize(used);
}

void encode_append(Charset to, std::u16string_view units, std::string& out) {
  if (units.empty()) return;
  if (all_ascii(units)) {
    append_ascii(out, units);
    return;
  }
  UConverter* converter = converter_for(to);
  if (converter == nullptr) return;
  const size_t base = out.size();
  // GBK takes at most two bytes per unit, UTF-8 at most three.
  size_t capacity = units.size() * (to == Charset::kGbk ? 2 : 3) + 8;
  if (!grow(out, base, capacity)) return;
  const UChar* source = reinterpret_cast<const UChar*>(units.data());
  const UChar* source_end = source + units.size();
  size_t used = base;
  for (;;) {
    char* target = out.data() + used;
    char* const target_begin = target;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source_end, nullptr, true, &status);
    used += static_cast<size_t>(target - target_begin);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    if (!grow(out, used, out.size() - base)) return;
  }
  out.resize(used);
}

void transcode_append(Charset to, Charset from, std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
  if (all_ascii(bytes)) {
    out.append(bytes);
    return;
  }
  if (to == from || (to == Charset::kUtf8 && from == Charset::kGbk)) {
    std::u16string units;
    decode_append(from, bytes, units);
    if (to == Charset::kUtf8) {
      append_utf8(units, out);
    } else {
      encode_append(to, units, out);
    }
    return;
  }
  UConverter* source_converter = converter_for(from);
  UConverter* target_converter = converter_for(to);
  if (source_converter == nullptr || target_converter == nullptr) return;
  const size_t base = out.size();
  // Chinese text grows by half from GBK to UTF-8 and never grows the other
  // way; anything worse (undecodable bytes) is met by growing the buffer.
  size_t capacity = (to == Charset::kUtf8 ? bytes.size() + bytes.size() / 2 : bytes.size()) + 16;
  if (!grow(out, base, capacity)) return;
  UChar pivot[1024];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  const char* source = bytes.data();
  const char* source_end = source + bytes.size();
  size_t used = base;
  bool reset = true;
  for (;;) {
    char* target = out.data() + used;
    char* const target_begin = target;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(target_converter, source_converter, &target, out.data() + out.size(), &source, source_end, pivot,
                   &pivot_source, &pivot_target, pivot + 1024, reset, true, &status);
    reset = false;
    used += static_cast<size_t>(target - target_begin);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    if (!grow(out, used, out.size() - base)) return;
  }
  out.resize(used);
}

}  // namespace yz::text_internal
