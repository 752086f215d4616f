// Percent-encoding and decoding of GBK texts.
#ifndef YANZHOU_TEXT_URL_CODEC_H_
#define YANZHOU_TEXT_URL_CODEC_H_

#include <string>
#include <string_view>

namespace yz {

// Percent-encodes every byte (as %XX, upper-case hex) except, when
// keep_unreserved, ASCII letters, digits, "-" and ".". With as_utf8 the GBK
// text is first turned into UTF-8. A space is always %20, never "+".
std::string url_encode(std::string_view text, bool keep_unreserved = false, bool as_utf8 = false);

// Decodes %XX sequences (either case); "+" stays "+". With from_utf8 the
// decoded bytes are read as UTF-8 and returned as GBK. Never reads past the
// end of the text; a "%" without two hex digits after it is kept as it is,
// and so is "%00", which would otherwise end the text at the decoded zero.
std::string url_decode(std::string_view text, bool from_utf8 = false);

}  // namespace yz

#endif  // YANZHOU_TEXT_URL_CODEC_H_
