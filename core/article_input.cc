/*
 * Reads an article's bytes from a descriptor, a file or a stream, keeping at most kMaxArticleBytes
 * + 1 so that an oversized input is detected without being held whole. decode_article then tries
 * the encodings in a fixed order: a UTF-16 mark, a zero byte (binary), a UTF-8 mark, an HTML
 * page's declared charset, plain UTF-8, then GBK. Every decoding passes through finish, which
 * folds line ends for plain text and enforces the character limit. Every refusal is built by
 * refused with only problem and message set. encode_result reverses the charset step for output,
 * and allocation failures become refusals or read failures rather than exceptions.
 */
#include "core/article_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <istream>
#include <optional>

#include "platform/file_io.h"
#include "platform/system_error_text.h"
#include "rewrite/markup_charset.h"
#include "text/code_page.h"

namespace yz {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// Where the bytes stop being well-formed UTF-8 (no overlongs, surrogates or
// values above U+10FFFF), or kNotFound.
std::size_t utf8_error_offset(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    unsigned lower = 0x80, upper = 0xBF;  // bounds of the second byte
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so the two-byte range starts
    // at 0xC2.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lower = 0xA0;  // overlong
      if (c == 0xED) upper = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lower = 0x90;  // overlong
      if (c == 0xF4) upper = 0x8F;  // above U+10FFFF
    } else {
      // Continuation bytes used as leads, 0xC0, 0xC1 and 0xF5..0xFF all end the valid prefix here.
      return i;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      // A sequence cut off by the end of input is reported at its lead byte, the case cut_at_end
      // recognises.
      if (i + k >= n) return i;
      const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
      // Only the second byte has bounds that depend on the lead; later bytes may be any
      // continuation. Example: E0 9F 80 fails at E0, since 0x9F is below 0xA0 (an overlong form).
      const unsigned lo = k == 1 ? lower : 0x80, hi = k == 1 ? upper : 0xBF;
      if (b < lo || b > hi) return i;
    }
    i += extra + 1;
  }
  return kNotFound;
}

// True when the UTF-8 bytes are well-formed up to `bad` and what follows is
// the start of a character whose remaining bytes are missing.
bool cut_at_end(std::string_view bytes, std::size_t bad) {
  const unsigned char lead = static_cast<unsigned char>(bytes[bad]);
  // F0..F4 give 4 bytes, E0..EF give 3, C2..DF give 2; other leads are rejected on the next line.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // `bad` must index a byte of `bytes`, which holds because this is called only after an error was
  // found. Example: "E4 B8" at the very end needs 3 bytes, only 2 remain and B8 has the
  // continuation form, so the text counts as cut.
  if (lead < 0xC2 || lead > 0xF4 || bytes.size() - bad >= length) return false;
  for (std::size_t i = bad + 1; i < bytes.size(); ++i) {
    // Only the 10xxxxxx form of the trailing bytes is checked here, not the lead-specific bounds.
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

// True when every byte pair is a GBK character (lead 0x81..0xFE, trail
// 0x40..0xFE but not 0x7F) and every other byte ASCII or 0x80 (the euro
// sign of code page 936).
bool is_gbk(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // ASCII and 0x80 stand alone; anything above 0x80 must start a pair.
    if (c <= 0x80) continue;
    // A lead of 0xFF, or a lead that is the last byte, cannot form a pair.
    if (c == 0xFF || i + 1 == bytes.size()) return false;
    // The trail is consumed by advancing i, so it is never read again as a lead.
    const unsigned char t = static_cast<unsigned char>(bytes[++i]);
    if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
  }
  return true;
}

// Encodes one code point as 1 to 4 bytes; the callers here pass only non-surrogates up to
// U+10FFFF. Example: U+4E2D becomes E4 B8 AD.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A refusal leaves text and charset empty, so callers need only test problem.
ArticleText refused(ArticleText::Problem problem, std::string message) {
  ArticleText result;
  result.problem = problem;
  result.message = std::move(message);
  return result;
}

ArticleText binary_input() {
  return refused(ArticleText::Problem::kBinary, "输入中有零字节：这是二进制数据，不是文字");
}

// UTF-16 after its byte-order mark, to UTF-8; a refusal for an odd length,
// an unpaired surrogate or a zero unit.
ArticleText decode_utf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) {
    return refused(ArticleText::Problem::kEncoding, "输入以 UTF-16 的字节顺序标记开头，但字节数是奇数");
  }
  ArticleText result;
  // Worst case: each two-byte unit below U+10000 can grow to three UTF-8 bytes, and a four-byte
  // pair stays four.
  result.text.reserve(bytes.size() * 3 / 2);
  auto unit_at = [&](std::size_t i) -> char16_t {
    const unsigned char a = static_cast<unsigned char>(bytes[i]);
    const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    // Joins the unit's two bytes in the order the mark named.
    return static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const char16_t unit = unit_at(i);
    if (unit == 0) return binary_input();
    char32_t cp = unit;
    // A high surrogate is paired only when a whole unit follows it.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
        // Skips the low unit; the loop's own step skips the high one.
        i += 2;
      }
    }
    // A code point still in the surrogate range is a high unit without a valid low one after it,
    // or a lone low unit.
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // The mark counts as the first two bytes of the input.
      return refused(ArticleText::Problem::kEncoding,
                     "输入是 UTF-16，但第 " + std::to_string(i + 2) + " 字节处有不成对的代理项");
    }
    append_utf8(result.text, cp);
  }
  return result;
}

// "\r\n" and lone "\r" to "\n" (plain text only: markup keeps its line
// ends), then the character limit.
ArticleText finish(ArticleText decoded, ArticleFormat format = ArticleFormat::kText) {
  // A refusal passed in has empty text, so it passes through unchanged with its problem.
  std::string& text = decoded.text;
  if (format == ArticleFormat::kText) {
    // Compacts in place: out never passes i, since "\r\n" writes one byte for two.
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        text[out++] = '\n';
        // Example: "a\r\nb\rc" becomes "a\nb\nc".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        text[out++] = text[i];
      }
    }
    text.resize(out);
  }
  // Counts one character per byte that is not a continuation byte (10xxxxxx), after the folding,
  // so "\r\n" counts once; a kept UTF-8 mark counts as one.
  std::size_t characters = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  if (characters > kMaxArticleCharacters) {
    return refused(ArticleText::Problem::kTooLong, "文章有 " + std::to_string(characters) + " 字，最多只能接受 " +
                                                       std::to_string(kMaxArticleCharacters) + " 字");
  }
  return decoded;
}

ArticleBytes read_failure(int error) {
  ArticleBytes result;
  // ok stays false; error holds the system's text for that errno value.
  result.error = system_error_text(error);
  return result;
}

}  // namespace

ArticleBytes read_article_descriptor(int fd) {
  ArticleBytes result;
  try {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (errno == EINTR) continue;
        return read_failure(errno);
      }
      // room is at least 1 here: the loop stops as soon as the size passes kMaxArticleBytes, so
      // the size is at most kMaxArticleBytes on entry.
      const std::size_t room = kMaxArticleBytes + 1 - result.bytes.size();
      result.bytes.append(buffer, std::min(room, static_cast<std::size_t>(got)));
      if (result.bytes.size() > kMaxArticleBytes) {
        result.too_long = true;
        // No more is read; the caller sees ok with too_long and calls too_long_article instead of
        // decoding.
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while appending is reported like the system's out-of-memory error.
    return read_failure(ENOMEM);
  }
  result.ok = true;
  return result;
}

ArticleBytes read_article_file(const std::string& path) {
  // A failed open leaves errno set, and that errno supplies the message.
  const int fd = open_for_reading(path_from_utf8(path));
  if (fd < 0) return read_failure(errno);
  ArticleBytes result = read_article_descriptor(fd);
  ::close(fd);
  return result;
}

ArticleBytes read_article_stream(std::istream& in) {
  ArticleBytes result;
  try {
    char buffer[65536];
    while (in) {
      in.read(buffer, sizeof buffer);
      // The short final read sets eof and fail, but gcount still counts the bytes it delivered, so
      // they are kept before the loop ends.
      const std::size_t got = static_cast<std::size_t>(in.gcount());
      const std::size_t room = kMaxArticleBytes + 1 - result.bytes.size();
      result.bytes.append(buffer, std::min(room, got));
      if (result.bytes.size() > kMaxArticleBytes) {
        result.too_long = true;
        break;
      }
    }
  } catch (const std::exception&) {
    // An exception the stream throws, or a failed allocation, becomes an I/O failure.
    return read_failure(EIO);
  }
  // eof and fail after a short read are the normal end; only badbit means the reading failed.
  if (in.bad()) return read_failure(EIO);
  result.ok = true;
  return result;
}

ArticleText decode_article(std::string_view bytes, ArticleFormat format) {
  try {
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
    constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
    // The UTF-16 marks are checked before the zero-byte test, since UTF-16 holds a zero byte
    // beside every ASCII character.
    if (bytes.starts_with(kUtf16LeBom)) return finish(decode_utf16(bytes.substr(2), false), format);
    if (bytes.starts_with(kUtf16BeBom)) return finish(decode_utf16(bytes.substr(2), true), format);
    // Without a UTF-16 mark, any zero byte means binary input, marked UTF-8 included.
    if (bytes.find('\0') != kNotFound) return binary_input();
    const bool marked = bytes.starts_with(kUtf8Bom);
    // Markup gives back every byte it does not rewrite, its mark included.
    const std::string_view kept_mark = marked && format != ArticleFormat::kText ? kUtf8Bom : std::string_view();
    // Validation runs on the bytes after the mark, so `bad` is relative to them.
    if (marked) bytes.remove_prefix(kUtf8Bom.size());
    const std::size_t bad = utf8_error_offset(bytes);
    ArticleText result;
    // A UTF-8 mark overrides any declaration: only unmarked HTML may be read in its declared
    // charset.
    if (!marked && format == ArticleFormat::kHtml) {
      const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
      // The declaration is tried only when the bytes are not valid UTF-8 or are all ASCII; valid
      // UTF-8 with characters beyond ASCII stays UTF-8 whatever the page declares.
      if (bad != kNotFound || ascii) {
        if (std::optional<std::string> charset = declared_html_charset(bytes)) {
          // When the declared charset cannot decode the bytes, the page falls through to the UTF-8
          // and GBK tests below.
          if (std::optional<std::string> text = decode_charset(bytes, *charset)) {
            result.text = std::move(*text);
            // Recorded so that encode_result writes the result back in the same charset.
            result.charset = std::move(*charset);
            return finish(std::move(result), format);
          }
        }
      }
    }
    if (bad == kNotFound) {
      // For plain text kept_mark is empty, so the mark is dropped; markup gets it back.
      result.text = std::string(kept_mark) + std::string(bytes);
      return finish(std::move(result), format);
    }
    // The offset counts the removed mark: a bad byte at 5 after a mark is reported at 8.
    const std::size_t offset = bad + (marked ? kUtf8Bom.size() : 0);
    const bool cut = cut_at_end(bytes, bad);
    const std::string where = cut ? "最后一个字符不完整" : "偏移 " + std::to_string(offset) + " 处的字节无效";
    // A UTF-8 mark rules out GBK, so invalid bytes after it are refused at once.
    if (marked) {
      return refused(ArticleText::Problem::kEncoding,
                     "输入以 UTF-8 的字节顺序标记开头，但不是有效的 UTF-8（" + where + "）");
    }
    // UTF-8 that breaks off only in its last character is a cut UTF-8 text,
    // even when its last bytes happen to pair up as GBK.
    if (cut || !is_gbk(bytes)) {
      return refused(
          ArticleText::Problem::kEncoding,
          "输入既不是有效的 UTF-8（" + where + "），也不是 GBK；请另存为 UTF-8、带字节顺序标记的 UTF-16 或 GBK");
    }
    result.text = gbk_to_utf8(bytes);
    return finish(std::move(result), format);
  } catch (const std::bad_alloc&) {
    // Running out of memory anywhere in decoding is reported as an article too large.
    return refused(ArticleText::Problem::kTooLong, "文章太大，内存中放不下");
  }
}

std::string encode_result(std::string_view result, const ArticleText& article) {
  // Empty charset: the text was read as UTF-8, UTF-16 or undeclared GBK, and the UTF-8 result goes
  // out as it is.
  if (article.charset.empty()) return std::string(result);
  // When the result cannot be encoded in the page's charset, the UTF-8 result is written instead.
  return encode_html_charset(result, article.charset).value_or(std::string(result));
}

// The reader stopped at the byte cap, so the real count is unknown; the message says only that the
// limit was passed.
ArticleText too_long_article() {
  return refused(ArticleText::Problem::kTooLong,
                 "文章超过 " + std::to_string(kMaxArticleCharacters) + " 字，这是能接受的上限");
}

}  // namespace yz
