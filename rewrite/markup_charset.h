// The character encoding an HTML page declares for itself, and the round
// trip through it: a page read in its declared encoding and written back in
// it keeps every byte the rewrite did not change.
//
// Pure functions; safe on any thread; never throw. Conversions go through
// ICU.
#ifndef YANZHOU_REWRITE_MARKUP_CHARSET_H_
#define YANZHOU_REWRITE_MARKUP_CHARSET_H_

#include <optional>
#include <string>
#include <string_view>

namespace yz {

// The encoding a page's bytes declare in a <meta charset="..."> or a
// <meta http-equiv="Content-Type" content="...; charset=..."> found by a
// browser's pre-scan (tags and comments before the first such meta, in the
// first kCharsetScanBytes bytes), as the ICU name of the converter that
// reads it. Labels mean what browsers take them to mean: "iso-8859-1",
// "latin1" and "us-ascii" are windows-1252, "gb2312" is GBK, "utf-16" is
// UTF-8 (a page that could declare it in ASCII is not UTF-16).
// std::nullopt when the page declares nothing, declares UTF-8, or names an
// encoding ICU does not know.
inline constexpr std::size_t kCharsetScanBytes = 4096;
std::optional<std::string> declared_html_charset(std::string_view bytes);

// The bytes read in `charset` (an ICU converter name) as UTF-8, or
// std::nullopt when they hold a sequence that is not a character in it.
std::optional<std::string> decode_charset(std::string_view bytes, const std::string& charset);

// UTF-8 text written in `charset`; a character the encoding cannot hold is
// written as an HTML numeric character reference ("&#20320;"), which a
// browser shows as that character. std::nullopt when the converter cannot be
// opened or the text is not UTF-8.
std::optional<std::string> encode_html_charset(std::string_view utf8, const std::string& charset);

}  // namespace yz

#endif  // YANZHOU_REWRITE_MARKUP_CHARSET_H_
