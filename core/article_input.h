// The article as the command line takes it in: its bytes read whole from a
// file, a descriptor or a stream, then decoded into UTF-8 text.
//
// Accepted encodings: UTF-8 (with or without a byte-order mark), UTF-16 LE
// or BE with a byte-order mark, and GBK. Anything else is refused with a
// one-line message that names the problem, never passed on as garbled text.
// All functions are thread-safe and never throw.
#ifndef YANZHOU_CORE_ARTICLE_INPUT_H_
#define YANZHOU_CORE_ARTICLE_INPUT_H_

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace yz {

// No rewrite needs more; a longer article is refused rather than sent.
inline constexpr std::size_t kMaxArticleCharacters = 2'000'000;
// The most bytes such an article can take (4 per character in UTF-8, plus a
// byte-order mark); reading stops one byte past this.
inline constexpr std::size_t kMaxArticleBytes = 4 * kMaxArticleCharacters + 4;

// The bytes of an article, or why they could not be read.
struct ArticleBytes {
  bool ok = false;
  // The bytes read; when there were more than kMaxArticleBytes, only the
  // first kMaxArticleBytes + 1 (too_long is then set, and ok too).
  std::string bytes;
  bool too_long = false;
  // When !ok: the system's description of the failure, in Chinese
  // ("这是文件夹，不是文件").
  std::string error;
};

// Reads the descriptor to its end (a folder, a closed descriptor or a read
// error is a failure). The descriptor stays open.
ArticleBytes read_article_descriptor(int fd);
// Opens and reads the file at `path`.
ArticleBytes read_article_file(const std::string& path);
// Reads the stream to its end; a stream that goes bad is a failure.
ArticleBytes read_article_stream(std::istream& in);

// An article decoded, or why it cannot be taken.
struct ArticleText {
  enum class Problem {
    kNone,
    kBinary,    // a zero byte (or zero character) inside: not a text
    kEncoding,  // none of the accepted encodings fits
    kTooLong,   // more than kMaxArticleCharacters
  };
  Problem problem = Problem::kNone;
  // kNone: the text in UTF-8 with "\n" line breaks ("\r\n" and lone "\r"
  // become "\n"); empty otherwise.
  std::string text;
  // Otherwise: one line (Chinese, no line break) naming the problem, e.g.
  // "输入既不是有效的 UTF-8（最后一个字符不完整），也不是 GBK；...".
  std::string message;
};

// Decodes bytes read with one of the functions above. With a byte-order
// mark the bytes must be valid in its encoding; without one they must be
// valid UTF-8, else valid GBK.
ArticleText decode_article(std::string_view bytes);
// decode_article() for bytes known to have been cut at kMaxArticleBytes + 1
// (ArticleBytes::too_long): always kTooLong.
ArticleText too_long_article();

}  // namespace yz

#endif  // YANZHOU_CORE_ARTICLE_INPUT_H_
