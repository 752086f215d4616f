// Conversions between GBK texts, UTF-16 byte buffers and UTF-8.
//
// The system's older components keep their texts as std::string of GBK
// (code page 936) bytes, and a "text" ends at its first zero byte; articles
// and results travel as UTF-8 instead, so that nothing outside GBK is lost. A ByteBuffer is a counted run of bytes
// that may hold zeros; "UTF-16 bytes" are a ByteBuffer of little-endian 16-bit
// units. Every routine is pure, thread-safe, and never fails: invalid input
// becomes U+FFFD, characters the target lacks become its default character
// ("?" for GBK), and an empty input gives an empty result.
#ifndef YANZHOU_TEXT_CODE_PAGE_H_
#define YANZHOU_TEXT_CODE_PAGE_H_

#include <optional>
#include <string>
#include <string_view>

namespace yz {

using ByteBuffer = std::string;

// Code page numbers as the system names them. The system code page (0) is GBK
// on this platform.
inline constexpr unsigned kCodePageSystem = 0;
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// GBK text to UTF-16 bytes, with the two-byte zero terminator unless
// strip_terminator. The empty text gives an empty buffer (no terminator).
ByteBuffer gbk_to_utf16(std::string_view text, bool strip_terminator = false);
// UTF-16 bytes (up to the first zero unit) to GBK text. A base letter followed
// by a combining mark is first composed where a precomposed form exists.
std::string utf16_to_gbk(std::string_view bytes);
// Text in code_page (not given: UTF-8) to UTF-16 bytes, always terminated.
ByteBuffer text_to_utf16(std::string_view text, std::optional<unsigned> code_page = std::nullopt);
// UTF-16 bytes up to the first zero unit to text in code_page (not given: system).
std::string utf16_to_text(std::string_view bytes, std::optional<unsigned> code_page = std::nullopt);
std::string utf8_to_gbk(std::string_view text);
std::string gbk_to_utf8(std::string_view text);
// UTF-8 bytes of a GBK text followed by exactly one zero byte; empty for "".
ByteBuffer gbk_to_utf8_bytes(std::string_view text);
// All units of the buffer (a terminator included if present) as UTF-8 bytes.
ByteBuffer utf16_to_utf8_bytes(std::string_view bytes);
// UTF-8 bytes to text in code_page (not given: GBK), cut at its first zero.
std::string utf8_bytes_to_text(std::string_view bytes, std::optional<unsigned> code_page = std::nullopt);
// Exactly the buffer's units to text in code_page (not given: GBK).
std::string utf16_bytes_to_text(std::string_view bytes, std::optional<unsigned> code_page = std::nullopt);
// A zero-terminated UTF-16 string to text in code_page (not given: GBK);
// a null pointer gives the empty text.
std::string wide_string_to_text(const char16_t* text, std::optional<unsigned> code_page = std::nullopt);

// The seam under the routines above, for callers that hold UTF-16 as
// code units rather than bytes (the JSON tree, the regular expressions, the
// window). code_page is 0, 936 or 65001; any other number is treated as GBK.
// These two convert exactly the span given, zero bytes and units included.
std::u16string to_utf16_units(std::string_view text, unsigned code_page);
std::string from_utf16_units(std::u16string_view units, unsigned code_page);

}  // namespace yz

#endif  // YANZHOU_TEXT_CODE_PAGE_H_
