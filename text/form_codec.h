// Decoding an application/x-www-form-urlencoded body as web servers do:
// "+" is a blank and %XX a byte, %00 included (so that a zero byte in a
// field can be seen and refused by whoever reads it; compare url_decode,
// which keeps "%00" as written). A "%" without two hex digits stays as it
// is. Pure; never reads past the text.
#ifndef YANZHOU_TEXT_FORM_CODEC_H_
#define YANZHOU_TEXT_FORM_CODEC_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yz {

std::string form_decode(std::string_view text);

// The fields in the order of the body; a name may come more than once. A
// piece without "=" is a field with an empty value; empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> parse_form_fields(std::string_view body);

}  // namespace yz

#endif  // YANZHOU_TEXT_FORM_CODEC_H_
