// The command line's article input: reading the bytes and taking them as
// UTF-8, UTF-16 with a byte-order mark or GBK, and nothing else.
#include "core/article_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "text/code_page.h"

namespace yz {
namespace {

using Problem = ArticleText::Problem;

// Builds UTF-16 led by a byte-order mark: FE FF for big-endian, FF FE for little-endian. Each code
// unit then follows as two bytes in that order, so '中' U+4E2D is 4E 2D or 2D 4E. The u"" literal
// already holds 😀 as a surrogate pair, so it takes two units.
std::string utf16(std::u16string_view units, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Every accepted form gives the same UTF-8 text: a mark is dropped, and CRLF and lone CR become
// LF. The GBK cases have no emoji because GBK cannot hold it. GBK second bytes may fall in the
// ASCII range, so each pair must be read as one character.
TEST(ArticleInput, AcceptedEncodingsAllGiveTheSameText) {
  const std::string expected = "中文\n第二行😀\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-8", "中文\n第二行😀\n", expected},
      {"UTF-8 with a byte-order mark and CRLF", "\xEF\xBB\xBF中文\r\n第二行😀\r\n", expected},
      {"lone CR", "中文\r第二行😀\r", expected},
      {"UTF-16 LE", utf16(u"中文\r\n第二行😀\n", false), expected},
      {"UTF-16 BE", utf16(u"中文\n第二行😀\r\n", true), expected},
      {"GBK", utf8_to_gbk("中文\r\n第二行\r\n"), "中文\n第二行\n"},
      {"GBK with trail bytes that look like ASCII", utf8_to_gbk("乕乗乚"), "乕乗乚"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    const ArticleText article = decode_article(c.bytes);
    EXPECT_EQ(article.problem, Problem::kNone) << c.what << ": " << article.message;
    EXPECT_EQ(article.text, c.text) << c.what;
    EXPECT_EQ(article.message, "") << c.what;
  }
}

// std::string("前半\0后半", 13) keeps the zero byte: two 3-byte characters, the zero, then two more, 6
// + 1 + 6 = 13. Each refusal leaves text empty and gives a one-line message naming the reason.
TEST(ArticleInput, OtherBytesAreRefusedWithTheReason) {
  const std::string chinese = "我们的文章";
  const struct {
    const char* what;
    std::string bytes;
    Problem problem;
    const char* reason;  // a part of the message
  } cases[] = {
      {"a zero byte inside", std::string("前半\0后半", 13), Problem::kBinary, "零字节"},
      {"UTF-16 without a mark", std::string("h\0i\0", 4), Problem::kBinary, "零字节"},
      {"UTF-16 with a zero character", utf16(std::u16string(u"a\0b", 3), false), Problem::kBinary, "零字节"},
      {"UTF-8 cut in its last character", chinese.substr(0, chinese.size() - 1), Problem::kEncoding,
       "最后一个字符不完整"},
      // Cut after one byte of the last character, the rest pairs up as GBK;
      // it is still a cut UTF-8 text.
      {"UTF-8 cut so that it pairs as GBK", "中文" + chinese.substr(0, 4), Problem::kEncoding, "最后一个字符不完整"},
      {"binary", "\x89PNG\r\n\x1A\xFF\xFE\xFD", Problem::kEncoding,
       "既不是有效的 UTF-8（偏移 0 处的字节无效），也不是 GBK"},
      {"a mark, then GBK", "\xEF\xBB\xBF" + utf8_to_gbk("中文"), Problem::kEncoding,
       "UTF-8 的字节顺序标记开头，但不是有效的 UTF-8"},
      {"UTF-16 of an odd length", "\xFF\xFE\x41\x00\x42", Problem::kEncoding, "字节数是奇数"},
      {"UTF-16 with a lone surrogate", utf16(std::u16string(1, char16_t{0xD800}) + u"a", false), Problem::kEncoding,
       "第 2 字节处有不成对的代理项"},
  };
  for (const auto& c : cases) {
    const ArticleText article = decode_article(c.bytes);
    EXPECT_EQ(article.problem, c.problem) << c.what;
    EXPECT_EQ(article.text, "") << c.what;
    EXPECT_NE(article.message.find(c.reason), std::string::npos) << c.what << ": " << article.message;
    EXPECT_EQ(article.message.find('\n'), std::string::npos) << c.what;
  }
}

// With kMarkdown the bytes come back as they are, mark and CR included, while the default format
// normalises them as in the first test.
TEST(ArticleInput, MarkupKeepsItsBytesAndAPageItsDeclaredCharset) {
  // Line ends and a byte-order mark stay as they are.
  const std::string markdown = "\xEF\xBB\xBF# 标题\r\n\r\n正文\r第二行\n";
  EXPECT_EQ(decode_article(markdown, ArticleFormat::kMarkdown).text, markdown);
  EXPECT_EQ(decode_article(markdown).text, "# 标题\n\n正文\n第二行\n");

  // charset is the encoding used to write the result back: the label ISO-8859-1 maps to
  // windows-1252 and gb2312 to GBK, as HTML encoding labels do. UTF-8 bytes under an old
  // declaration keep charset empty, and encode_result must give each page's original bytes back.
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
    std::string charset;
  } pages[] = {
      {"ISO-8859-1, as declared",
       "<meta charset=\"ISO-8859-1\"><p>peque\xF1"
       "a casa</p>\r\n",
       "<meta charset=\"ISO-8859-1\"><p>pequeña casa</p>\r\n", "windows-1252"},
      {"GBK, as declared",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><p>" + utf8_to_gbk("我们") + "</p>",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><p>我们</p>", "GBK"},
      {"ASCII that declares GBK: new text goes out in GBK", "<meta charset=gbk><p>abc</p>",
       "<meta charset=gbk><p>abc</p>", "GBK"},
      {"UTF-8 under an old declaration", "<meta charset=\"ISO-8859-1\"><p>我们</p>",
       "<meta charset=\"ISO-8859-1\"><p>我们</p>", ""},
      {"nothing declared", "<p>我们</p>", "<p>我们</p>", ""},
  };
  for (const auto& page : pages) {
    const ArticleText article = decode_article(page.bytes, ArticleFormat::kHtml);
    EXPECT_EQ(article.problem, Problem::kNone) << page.what << ": " << article.message;
    EXPECT_EQ(article.text, page.text) << page.what;
    EXPECT_EQ(article.charset, page.charset) << page.what;
    EXPECT_EQ(encode_result(article.text, article), page.bytes) << page.what;
  }
  // What the charset cannot hold goes out as character references.
  const ArticleText latin = decode_article("<meta charset=latin1><p>caf\xE9</p>", ArticleFormat::kHtml);
  EXPECT_EQ(encode_result("<meta charset=latin1><p>café 咖啡</p>", latin),
            "<meta charset=latin1><p>caf\xE9 &#21654;&#21857;</p>");
}

// kMaxArticleCharacters - 1 letters plus one 字 is exactly the limit, counted in characters rather
// than bytes (字 is three bytes). One more 字 is over it, and the message reports 2000001.
TEST(ArticleInput, CharacterLimit) {
  std::string at_limit(kMaxArticleCharacters - 1, 'a');
  at_limit += "字";
  EXPECT_EQ(decode_article(at_limit).problem, Problem::kNone);
  const ArticleText over = decode_article(at_limit + "字");
  EXPECT_EQ(over.problem, Problem::kTooLong);
  EXPECT_NE(over.message.find("文章有 2000001 字"), std::string::npos) << over.message;
  // CRLF counts as one character, as it becomes "\n".
  std::string crlf;
  // kMaxArticleCharacters / 2 copies of "a\r\n" are 1.5 times the limit in bytes but exactly the
  // limit in characters, once each CRLF becomes one LF.
  for (std::size_t i = 0; i < kMaxArticleCharacters / 2; ++i) crlf += "a\r\n";
  EXPECT_EQ(decode_article(crlf).problem, Problem::kNone);
  EXPECT_EQ(too_long_article().problem, Problem::kTooLong);
}

// Reading stops one byte past kMaxArticleBytes, which is enough to know the input is too long
// without reading the rest. ok stays true.
TEST(ArticleInput, ReadingStopsPastTheByteLimitAndReportsFailures) {
  std::istringstream huge(std::string(kMaxArticleBytes + 100, 'a'));
  const ArticleBytes big = read_article_stream(huge);
  EXPECT_TRUE(big.ok);
  EXPECT_TRUE(big.too_long);
  EXPECT_EQ(big.bytes.size(), kMaxArticleBytes + 1);

  std::istringstream small("abc");
  const ArticleBytes fine = read_article_stream(small);
  EXPECT_TRUE(fine.ok && !fine.too_long);
  EXPECT_EQ(fine.bytes, "abc");

  // A folder is refused as "this is a folder, not a file", whether opened by path or by
  // descriptor. Once closed, the same descriptor is reported as invalid (closed).
  test::TempDir dir;
  const ArticleBytes folder = read_article_file(dir.path().string());
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.error, "这是文件夹，不是文件");
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_article_descriptor(fd).error, "这是文件夹，不是文件");
  ::close(fd);
  EXPECT_EQ(read_article_descriptor(fd).error, "文件描述符无效（已关闭）");
  EXPECT_FALSE(read_article_file((dir.path() / "missing").string()).ok);
}

}  // namespace
}  // namespace yz
