// decode_charset: turns the bytes of a page in the charset it declares
// ("utf-8", "big5", "iso-8859-1", any name or alias ICU knows) into GBK text.
//
// std::nullopt means the charset is not one ICU knows (or is empty); the caller
// then keeps the bytes as they are. Bytes that are invalid in the charset
// become U+FFFD and characters GBK lacks become "?", as in every conversion of
// the system. A leading byte-order mark is dropped. Zero bytes are decoded
// like any other character. Pure and thread-safe.
#ifndef YANZHOU_HTTP_CHARSET_DECODER_H_
#define YANZHOU_HTTP_CHARSET_DECODER_H_

#include <optional>
#include <string>
#include <string_view>

namespace yz {

std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset);

}  // namespace yz

#endif  // YANZHOU_HTTP_CHARSET_DECODER_H_
