// What a credentials file must hold: one JSON object (GBK) whose "AppID" and
// "SecretKey" members are texts, as TranslateClient writes it. The checks
// here decide whether a file's text may be taken as the client's document,
// and whether a text offered from elsewhere may replace the file. Pure
// functions; nothing throws.
#ifndef YANZHOU_TRANSLATE_CREDENTIALS_TEXT_H_
#define YANZHOU_TRANSLATE_CREDENTIALS_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace yz {

// Far beyond two keys and a few notes; a larger text is no credentials file.
inline constexpr std::size_t kMaxCredentialsBytes = 64 * 1024;
// Containers inside containers; the file's own format has one level.
inline constexpr int kMaxCredentialsDepth = 16;

// A file's bytes as the GBK text to parse: a leading UTF-8 byte-order mark
// (which Windows editors write) is dropped and the rest read as UTF-8;
// without one the bytes are GBK already. The text ends at its first zero.
std::string credentials_text_of_file(std::string_view bytes);

// "" when `text` (GBK) is one JSON object with nothing but blanks around it,
// no longer than kMaxCredentialsBytes and nested no deeper than
// kMaxCredentialsDepth; otherwise what is wrong with it, in Chinese (UTF-8),
// e.g. "JSON内容不完整".
std::string credentials_text_problem(std::string_view text);

// True when `text` (GBK) passes credentials_text_problem() and its "AppID"
// and "SecretKey" members are both non-empty texts.
bool holds_usable_credentials(std::string_view text);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_CREDENTIALS_TEXT_H_
