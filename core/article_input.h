// The article as the command line takes it in: its bytes read whole from a
// file, a descriptor or a stream, then decoded into UTF-8 text.
//
// Accepted encodings: UTF-8 (with or without a byte-order mark), UTF-16 LE
// or BE with a byte-order mark, and GBK; an HTML page also in the charset it
// declares. Anything else is refused with a one-line message that names the
// problem, never passed on as garbled text. All functions are thread-safe
// and never throw.
#ifndef YANZHOU_CORE_ARTICLE_INPUT_H_
#define YANZHOU_CORE_ARTICLE_INPUT_H_

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "rewrite/article_format.h"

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
  // become "\n"); HTML and Markdown keep their line breaks and a UTF-8
  // byte-order mark as they are. Empty otherwise.
  std::string text;
  // kNone, HTML: the charset the page declares and was read in (an ICU
  // converter name, see markup_charset.h), to write the result back in;
  // empty when it was read as UTF-8, UTF-16 or undeclared GBK.
  std::string charset;
  // Otherwise: one line (Chinese, no line break) naming the problem, e.g.
  // "输入既不是有效的 UTF-8（最后一个字符不完整），也不是 GBK；...".
  std::string message;
};

// Decodes bytes read with one of the functions above. With a byte-order
// mark the bytes must be valid in its encoding; without one they must be
// valid UTF-8, else valid GBK. An HTML page that declares a charset other
// than UTF-8 is read in it unless its bytes are UTF-8 with characters beyond
// ASCII (a page saved as UTF-8 under an old declaration): a page is never
// read as GBK against its own declaration.
ArticleText decode_article(std::string_view bytes, ArticleFormat format = ArticleFormat::kText);

// The result of rewriting `article` as bytes to write: in the charset the
// page was read in (characters it cannot hold as HTML character references),
// else the UTF-8 text itself.
std::string encode_result(std::string_view result, const ArticleText& article);
// decode_article() for bytes known to have been cut at kMaxArticleBytes + 1
// (ArticleBytes::too_long): always kTooLong.
ArticleText too_long_article();

}  // namespace yz

#endif  // YANZHOU_CORE_ARTICLE_INPUT_H_
