// The conversion engine under the code-page routines: per-thread ICU
// converters for GBK (ICU's "cp936", the windows-936-2000 table) and UTF-8.
//
// Every call converts its whole input, replacing what it cannot decode with
// U+FFFD and what the target lacks with the target's default character ("?"
// for GBK, U+FFFD for UTF-8). Nothing fails: when ICU itself cannot be set up
// the result is simply empty. Converters live in thread-local storage, so the
// functions are safe to call from any thread without locking.
#ifndef YANZHOU_TEXT_ICU_CONVERTER_H_
#define YANZHOU_TEXT_ICU_CONVERTER_H_

#include <string>
#include <string_view>

namespace yz::text_internal {

enum class Charset { kGbk, kUtf8 };

// 0 (the system code page) and 936 are GBK, 65001 is UTF-8; anything else
// falls back to GBK, the code page every text of the system is in.
Charset charset_for_code_page(unsigned code_page);

// Decodes bytes to UTF-16 code units, appending to out.
void decode_append(Charset from, std::string_view bytes, std::u16string& out);
// Encodes UTF-16 code units (lone surrogates included) to bytes, appending to out.
void encode_append(Charset to, std::u16string_view units, std::string& out);
// Converts bytes from one charset to the other without an intermediate string.
void transcode_append(Charset to, Charset from, std::string_view bytes, std::string& out);

}  // namespace yz::text_internal

#endif  // YANZHOU_TEXT_ICU_CONVERTER_H_
