// The splice gives back what a rewrite did not change as the source wrote it:
// unchanged blocks and the unchanged stretches of changed ones keep their
// brackets, escapes, references, whitespace and line ends; only new text is
// escaped, and a second pass changes nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"
#include "rewrite/protected_terms.h"
#include "tests/rewrite/markup_test_support.h"

namespace yz {
namespace {

using markup_test::element_sequence;
using markup_test::replace_all;

MarkupParseResult parse(ArticleFormat format, std::string_view source) {
  return format == ArticleFormat::kHtml ? parse_html_article(source) : parse_markdown_article(source);
}

// What the rewrite service does with each block: its pieces and the
// auto-detected terms masked, the masked line through `service`, the
// originals put back; then the splice.
std::string rewrite_like_the_service(ArticleFormat format, const std::string& source,
                                     const markup_test::Transform& service) {
  MarkupParseResult parsed = parse(format, source);
  EXPECT_TRUE(parsed.document.has_value()) << parsed.error;
  if (!parsed.document) return {};
  std::vector<std::string> texts;
  for (const MarkupBlock& block : parsed.document->blocks) {
    MaskOptions options;
    for (const ByteSpan& span : block.protected_spans) options.extra_spans.push_back({span.offset, span.length});
    const MaskedText masked = mask_protected(block.text, options);
    const RestoreOutcome restored = restore_protected(service(masked.text), masked);
    EXPECT_TRUE(restored.complete()) << block.text;
    texts.push_back(restored.text);
  }
  SpliceResult spliced = splice_markup(source, *parsed.document, texts);
  EXPECT_TRUE(spliced.ok()) << source;
  return spliced.output;
}

std::string unchanged(const std::string& text) { return text; }
std::string reword(const std::string& text) { return replace_all(text, "我们", "咱们"); }

struct Case {
  ArticleFormat format;
  std::string source;
  std::string reworded;  // the source with 我们 rewritten and nothing else changed
};

const ArticleFormat kMd = ArticleFormat::kMarkdown;
const ArticleFormat kHtml = ArticleFormat::kHtml;

// Each case once tripped the splice: a bracket doubled, an escape added, a
// reference re-escaped, whitespace collapsed, a line end changed.
std::vector<Case> cases() {
  return {
      // Link and reference texts made of Latin words: masked as a term beside
      // the link's own pieces.
      {kMd, "欢迎访问 [GitHub](https://github.com) 网站，我们\n", "欢迎访问 [GitHub](https://github.com) 网站，咱们\n"},
      {kMd, "参见 [RFC 2119][rfc]，我们\n\n[rfc]: https://example.com\n",
       "参见 [RFC 2119][rfc]，咱们\n\n[rfc]: https://example.com\n"},
      {kMd, "[foo] 我们\n\n[foo]: /url\n", "[foo] 咱们\n\n[foo]: /url\n"},
      // Text the source has that new text would escape.
      {kMd, "用 sort|uniq 去重，A & B，我们\n", "用 sort|uniq 去重，A & B，咱们\n"},
      {kMd, "字符串 \"\\r\\n\" 是换行，我们\n", "字符串 \"\\r\\n\" 是换行，咱们\n"},
      {kMd, "我们的第一行\n14. 不是列表\n", "咱们的第一行\n14. 不是列表\n"},
      {kMd, "我们的段落\n    ---\n", "咱们的段落\n    ---\n"},
      {kMd, "####### 不是标题，我们\n", "####### 不是标题，咱们\n"},
      {kMd, "-\f我们的条目\n", "-\f咱们的条目\n"},
      {kMd, "a < b 与 &amp; 和 \\* 号，我们\n", "a < b 与 &amp; 和 \\* 号，咱们\n"},
      {kMd, "| 甲 | 我们 |\n|---|---|\n| a \\| b | c |\n", "| 甲 | 咱们 |\n|---|---|\n| a \\| b | c |\n"},
      // Line ends: CR LF stays CR LF, in text and between lines of a block.
      {kMd, "# 我们\r\n\r\n第一行我们\r\n第二行\r\n", "# 咱们\r\n\r\n第一行咱们\r\n第二行\r\n"},
      // Markdown may open with an HTML block.
      {kMd, "<div>\n原样\n</div>\n\n*我们*的段落\n", "<div>\n原样\n</div>\n\n*咱们*的段落\n"},
      // HTML: quotes, '>' and references as written; whitespace as written.
      {kHtml, "<p>\"引号\" 与 'x'，a > b，我们</p>", "<p>\"引号\" 与 'x'，a > b，咱们</p>"},
      {kHtml, "<div>{% extends \"skeleton.html\" %}</div><p>我们</p>",
       "<div>{% extends \"skeleton.html\" %}</div><p>咱们</p>"},
      {kHtml, "<p>我们看，\n    风景\t很好</p>", "<p>咱们看，\n    风景\t很好</p>"},
      {kHtml, "<p>A &amp; B &lt;C&gt; &AMP; 我们&nbsp;走</p>", "<p>A &amp; B &lt;C&gt; &AMP; 咱们&nbsp;走</p>"},
      {kHtml, "<p>我们\r\n第二行</p>\r\n<p>第三\r\n行</p>\r\n", "<p>咱们\r\n第二行</p>\r\n<p>第三\r\n行</p>\r\n"},
      {kHtml, "<title>我们 &amp; 花园</title><meta name=\"Description\" content=\"我们的\n  简介\">",
       "<title>咱们 &amp; 花园</title><meta name=\"Description\" content=\"咱们的\n  简介\">"},
  };
}

TEST(MarkupRoundTripTest, UnchangedTextComesBackByteForByte) {
  for (const Case& c : cases()) {
    EXPECT_EQ(rewrite_like_the_service(c.format, c.source, unchanged), c.source);
  }
}

TEST(MarkupRoundTripTest, ARewriteChangesOnlyTheWordsItChangedAndASecondPassNothing) {
  for (const Case& c : cases()) {
    const std::string once = rewrite_like_the_service(c.format, c.source, reword);
    EXPECT_EQ(once, c.reworded) << c.source;
    EXPECT_EQ(rewrite_like_the_service(c.format, once, reword), once);
    EXPECT_EQ(rewrite_like_the_service(c.format, once, unchanged), once);
  }
}

TEST(MarkupRoundTripTest, NewTextIsEscapedOnlyWhereItsPlaceNeedsIt) {
  struct Escape {
    ArticleFormat format;
    std::string source;
    std::string rewritten;  // the block's new text (no pieces in these)
    std::string output;
  };
  const Escape escapes[] = {
      // Text between tags: '&' before a name, '<' before a letter; quotes,
      // '>' and a lone '&' need nothing.
      {kHtml, "<p>旧</p>", "A&B <b> a<1 \"x\" 'y' & >", "<p>A&amp;B &lt;b> a<1 \"x\" 'y' & ></p>"},
      // An attribute value: its own quote too.
      {kHtml, "<meta name=\"keywords\" content=\"旧词\">", "新\"词' &x",
       "<meta name=\"keywords\" content=\"新&quot;词' &amp;x\">"},
      {kHtml, "<meta name=keywords content='旧词'>", "新\"词'", "<meta name=keywords content='新\"词&#39;'>"},
      // Markdown: what could open markup; '|' only in a table cell.
      {kMd, "旧\n", "新*强调* [链](x) `码` <b> &copy; a|b \\* \\q",
       "新\\*强调\\* \\[链\\](x) \\`码\\` \\<b> \\&copy; a|b \\\\\\* \\q\n"},
      {kMd, "| 旧 | 1 |\n|---|---|\n", "新|值", "| 新\\|值 | 1 |\n|---|---|\n"},
      // At the start of a line: markers of headings, lists and quotes.
      {kMd, "旧\n", "  # 1. 新", "\\# 1. 新\n"},
      {kMd, "旧\n", "1) 新", "1\\) 新\n"},
  };
  for (const Escape& e : escapes) {
    MarkupParseResult parsed = parse(e.format, e.source);
    ASSERT_TRUE(parsed.document.has_value()) << e.source;
    ASSERT_EQ(parsed.document->blocks.size(), 1u) << e.source;
    SpliceResult result = splice_markup(e.source, *parsed.document, std::vector<std::string>{e.rewritten});
    ASSERT_TRUE(result.ok()) << e.source;
    EXPECT_EQ(result.output, e.output) << e.source;
    if (e.format == kHtml) {
      EXPECT_EQ(element_sequence(result.output).size(), element_sequence(e.source).size()) << result.output;
    }
  }
}

TEST(MarkupRoundTripTest, KeptTextNextToNewTextStaysInert) {
  // A kept '&' that new letters now follow would start a reference; a kept
  // backslash before new punctuation would escape it. The same holds when
  // the rewrite drops the text between a kept '<', '&' (or HTML's "&#") or
  // backslash and what now follows it: more kept text, or a piece.
  struct Neighbour {
    ArticleFormat format;
    std::string source;
    std::string rewritten;
    std::string output;
  };
  const Neighbour neighbours[] = {
      {kHtml, "<p>A & 我们</p>", "A &copy; 我们", "<p>A &amp;copy; 我们</p>"},
      {kMd, "路径 C:\\ 我们\n", "路径 C:\\*我们", "路径 C:\\\\\\*我们\n"},
      {kHtml, "<p>y<1e<b>x</b> 我们</p>", "y<e<b>x</b> 我们", "<p>y&lt;e<b>x</b> 我们</p>"},
      {kHtml, "<p>A &,copy; 我们</p>", "A &copy; 我们", "<p>A &amp;copy; 我们</p>"},
      {kHtml, "<p>A &#$ 我们</p>", "A &#x41; 我们", "<p>A &amp;#x41; 我们</p>"},
      {kMd, "甲\\乙**粗** 我们\n", "甲\\**粗** 我们", "甲\\\\**粗** 我们\n"},
  };
  for (const Neighbour& n : neighbours) {
    MarkupParseResult parsed = parse(n.format, n.source);
    ASSERT_TRUE(parsed.document.has_value());
    ASSERT_EQ(parsed.document->blocks.size(), 1u);
    SpliceResult result = splice_markup(n.source, *parsed.document, std::vector<std::string>{n.rewritten});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.output, n.output);
  }
}

TEST(MarkupRoundTripTest, DocumentsWithoutTextHaveNoBlocks) {
  const Case documents[] = {
      {kMd, "```\n代码 我们\n```\n\n    缩进代码\n", ""},
      {kMd, "<div>\n我们\n</div>\n*foo*\n", ""},  // one HTML block, up to the blank line
      {kMd, "---\ntitle: 我们\n---\n", ""},
      {kHtml, "<script>var a = '我们';</script><pre>我们</pre><p>123</p>", ""},
      {kHtml, "<div><img src=\"a.png\"><br><hr></div>", ""},
  };
  for (const Case& c : documents) {
    MarkupParseResult parsed = parse(c.format, c.source);
    ASSERT_TRUE(parsed.document.has_value()) << c.source << ": " << parsed.error;
    EXPECT_TRUE(parsed.document->blocks.empty()) << c.source;
    EXPECT_EQ(characters_to_send(*parsed.document), 0u) << c.source;
  }
}

TEST(MarkupRoundTripTest, TheCostEstimateCountsOnlyWhatIsSent) {
  // Eight characters of text in a page of a hundred thousand bytes.
  std::string page = "<html><head><style>";
  page.append(100000, 'x');
  page += "</style></head><body><p>今天我们去公园。</p></body></html>";
  MarkupParseResult parsed = parse_html_article(page);
  ASSERT_TRUE(parsed.document.has_value());
  EXPECT_EQ(characters_to_send(*parsed.document), 9u);  // and the line break
  // A piece goes as a placeholder.
  MarkupParseResult linked = parse_markdown_article("看[这里](https://example.com/a/very/long/path)。\n");
  ASSERT_TRUE(linked.document.has_value());
  EXPECT_EQ(characters_to_send(*linked.document), std::string("看这里。").size() / 3 + 2 * 5 + 1);
}

}  // namespace
}  // namespace yz
