// A splice never changes what a page is: new text that would turn a marker
// into other markup (a line that opens a code fence, emphasis markers that
// pair otherwise, a block whose edges move) is written so it cannot, or its
// block keeps the source's text and is reported kept.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"
#include "tests/rewrite/markup_test_support.h"

namespace yz {
namespace {

using markup_test::outside_blocks;
using markup_test::replace_all;

struct SpliceCase {
  const char* name;
  ArticleFormat format;
  std::string source;
  std::string from;  // the rewrite replaces this in the first block that has it
  std::string to;
  std::vector<std::size_t> kept;  // blocks the splice must report kept
  std::string output;             // the expected page; empty: the source
};

MarkupParseResult parse(ArticleFormat format, std::string_view source) {
  return format == ArticleFormat::kHtml ? parse_html_article(source) : parse_markdown_article(source);
}

std::vector<std::string> structure(ArticleFormat format, const std::string& page) {
  return format == ArticleFormat::kHtml ? markup_test::element_sequence(page) : markup_test::rendered_elements(page);
}

TEST(MarkupStructureTest, NewTextNeverChangesThePagesStructure) {
  const SpliceCase cases[] = {
      {"dropped text before a code span marker would open a fence",
       ArticleFormat::kMarkdown,
       "第一段 **加粗**二\n\x02```exam!\n",
       "\x02",
       "",
       {0},
       ""},
      {"dropped text between emphasis markers would pair them otherwise",
       ArticleFormat::kMarkdown,
       "第一段 *\x01\x01#*加粗** 和\n",
       "#*加粗",
       "*加",
       {0},
       ""},
      {"new text that keeps the structure is written",
       ArticleFormat::kMarkdown,
       "第一段 **加粗** 和我们\n",
       "我们",
       "咱们",
       {},
       "第一段 **加粗** 和咱们\n"},
      {"kept white space no longer ends the block",
       ArticleFormat::kMarkdown,
       "第一段 **加粗\t\t\x01\t\t\n",
       "\x01",
       "",
       {},
       "第一段 **加粗\t\t\n"},
      {"a word dropped before a comment would leave it before the page's first element",
       ArticleFormat::kHtml,
       "甲<!DOCT*YPE html>乙<p>丙</p>",
       "甲",
       "",
       {0},
       ""},
      {"words dropped around whitespace between NUL bytes would leave it a run of no text",
       ArticleFormat::kHtml,
       std::string("<p>甲<b>乙</b>\0\n\0>丙<i>丁</i></p>", 37),
       ">丙",
       "",
       {0},
       ""},
      {"a tab after an ignored tag that starts a block is dropped",
       ArticleFormat::kHtml,
       "<p>甲乙</p><html>标题我们</p>",
       "<html>",
       "<html>\t",
       {},
       "<p>甲乙</p><html>标题我们</p>"},
  };
  for (const SpliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MarkupParseResult parsed = parse(c.format, c.source);
    ASSERT_TRUE(parsed.document.has_value()) << parsed.error;
    const MarkupDocument& document = *parsed.document;
    std::vector<std::string> texts;
    bool replaced = false;
    for (const MarkupBlock& block : document.blocks) {
      texts.push_back(block.text);
      if (!replaced && block.text.find(c.from) != std::string::npos) {
        texts.back() = replace_all(block.text, c.from, c.to);
        replaced = true;
      }
    }
    ASSERT_TRUE(replaced);
    const SpliceResult spliced = splice_markup(c.source, document, texts);
    ASSERT_TRUE(spliced.ok());
    EXPECT_EQ(spliced.kept_blocks, c.kept);
    EXPECT_EQ(spliced.output, c.output.empty() ? c.source : c.output);
    // Read again: the same blocks in the same places among the same bytes,
    // and the same page.
    const MarkupParseResult reread = parse(c.format, spliced.output);
    ASSERT_TRUE(reread.document.has_value());
    ASSERT_EQ(reread.document->blocks.size(), document.blocks.size());
    EXPECT_EQ(outside_blocks(spliced.output, *reread.document), outside_blocks(c.source, document));
    EXPECT_EQ(structure(c.format, spliced.output), structure(c.format, c.source));
  }
}

TEST(MarkupStructureTest, APieceTheRewriteAlsoSpellsIsTakenWhereTheOriginalHadIt) {
  const std::string source = "甲乙 *丙丁\n";
  const MarkupParseResult parsed = parse_markdown_article(source);
  ASSERT_TRUE(parsed.document.has_value());
  ASSERT_EQ(parsed.document->blocks.size(), 1u);
  // The service wrote a '*' of its own before the piece: that one is new
  // text, escaped, and the piece stays where its neighbours are.
  const std::vector<std::string> texts = {"甲*乙 *丙丁"};
  const SpliceResult spliced = splice_markup(source, *parsed.document, texts);
  ASSERT_TRUE(spliced.ok());
  EXPECT_EQ(spliced.output, "甲\\*乙 *丙丁\n");
}

TEST(MarkupStructureTest, ALongerPieceTheRewriteAlsoSpellsIsTakenWhereTheOriginalHadIt) {
  // The service wrote a copy of a piece of its own: that copy is new text,
  // escaped, and the piece is the copy a diff with the original pairs with
  // it, also where the diff pairs the piece's last byte elsewhere (the ';'
  // that ends a new "&#x41;"). Of copies in a row the first is the piece,
  // unless the original's text made it (a new '\\' before a kept '&'); of
  // two pieces side by side, the copies that stand side by side.
  struct Case {
    ArticleFormat format;
    std::string source;
    std::string rewritten;  // the first block's new text
    std::string output;
  };
  const Case cases[] = {
      {ArticleFormat::kMarkdown, "一二\t\t&amp;\t三四\n", "一&amp;二\t\t&amp;\t三四", "一\\&amp;二\t\t&amp;\t三四\n"},
      {ArticleFormat::kMarkdown, "甲乙 &amp;丙\n", "甲&amp;乙 &amp;&#x41;丙", "甲\\&amp;乙 &amp;\\&#x41;丙\n"},
      {ArticleFormat::kMarkdown, "甲 **乙** 丙\n", "甲**丁 **乙** 丙", "甲\\*\\*丁 **乙** 丙\n"},
      {ArticleFormat::kMarkdown, "甲 `乙` 丙\n", "甲 `乙``乙` 丙", "甲 `乙`\\`乙\\` 丙\n"},
      {ArticleFormat::kMarkdown, "甲&\\&乙\n", "甲\\&\\&乙", "甲\\\\&\\&乙\n"},
      // Escaped backslashes after a lone '\\' and a NUL that the rewrite
      // dropped: the diff pairs that '\\' with the first piece's first byte.
      {ArticleFormat::kMarkdown, std::string("甲\\\0\\\\\\\\乙\n", 13), "甲\\\\\\\\乙\\\\", "甲\\\\\\\\乙\\\\\\\\\n"},
      // A lone '\\' before a NUL that the rewrite doubles, and one after an
      // escaped backslash that it drops: the diff pairs only the piece's
      // second byte, with the first byte of its copy; the earlier copy is
      // the kept '\\' and a new one, each written escaped.
      {ArticleFormat::kMarkdown, std::string("甲\\\0.\\\\\\乙\n", 13), std::string("甲\\\\\0.\\\\乙", 12),
       std::string("甲\\\\\\\\\0.\\\\乙\n", 15)},
      {ArticleFormat::kHtml, "<p>一二<b>三</b>四</p>", "一<b>二<b>三</b>四", "<p>一&lt;b>二<b>三</b>四</p>"},
      {ArticleFormat::kHtml, "<p>一<b>二</b>三</p>", "一<b>二</b></b>三", "<p>一<b>二</b>&lt;/b>三</p>"},
  };
  for (const Case& c : cases) {
    const MarkupParseResult parsed = parse(c.format, c.source);
    ASSERT_TRUE(parsed.document.has_value()) << c.source;
    std::vector<std::string> texts = markup_test::fake_rewrite_all(*parsed.document, markup_test::reword);
    texts[0] = c.rewritten;
    const SpliceResult spliced = splice_markup(c.source, *parsed.document, texts);
    ASSERT_TRUE(spliced.ok()) << c.source;
    EXPECT_EQ(spliced.output, c.output) << c.source;
    EXPECT_TRUE(spliced.kept_blocks.empty()) << c.source;
  }
}

TEST(MarkupStructureTest, PiecesLookedForAreFoundInTheirOrderWhereverTheyCanBe) {
  // The service dropped the NUL byte between a lone backslash and the
  // escaped ones after it, and wrote "~~" of its own: "\" NUL "\\" "\\" "\*"
  // became "\\\\\\*", where the choices for pieces new text also spells
  // placed the first "\\" one byte late. The pieces are still there in
  // their order, and the splice puts them back.
  using namespace std::string_literals;
  const std::string source = "甲\\\0\\\\\\\\\\*********,********\\&乙~丙\x08*\n"s;
  const std::string rewritten = "甲\\\\\\\\\\*********,********\\&乙~丙~~\x08*"s;
  const MarkupParseResult parsed = parse_markdown_article(source);
  ASSERT_TRUE(parsed.document.has_value());
  ASSERT_EQ(parsed.document->blocks.size(), 1u);
  const SpliceResult spliced = splice_markup(source, *parsed.document, std::vector<std::string>{rewritten});
  ASSERT_TRUE(spliced.ok()) << spliced.failures.front().message;
  const MarkupParseResult reread = parse_markdown_article(spliced.output);
  ASSERT_TRUE(reread.document.has_value());
  ASSERT_EQ(reread.document->blocks.size(), 1u);
  EXPECT_EQ(outside_blocks(spliced.output, *reread.document), outside_blocks(source, *parsed.document));
  EXPECT_EQ(structure(ArticleFormat::kMarkdown, spliced.output), structure(ArticleFormat::kMarkdown, source));
}

TEST(MarkupStructureTest, ALoneCarriageReturnEndsAMarkdownLine) {
  // CommonMark ends a line at "\r" as at "\n": the list after it is a block
  // of its own, found where it is.
  const std::string source = "段落一\r- 列表一\r\n- 列表二\n";
  const MarkupParseResult parsed = parse_markdown_article(source);
  ASSERT_TRUE(parsed.document.has_value());
  std::vector<std::string> texts;
  for (const MarkupBlock& block : parsed.document->blocks) {
    texts.push_back(block.text);
    EXPECT_EQ(source.substr(block.source.offset, block.source.length), block.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"段落一", "列表一", "列表二"}));
}

TEST(MarkupStructureTest, WhereTheCallerSaysThePiecesStandIsWhereTheyAre) {
  // New text may spell a piece; only the rewrite knows which copy is the
  // piece. Offsets that do not hold the pieces (a copy elsewhere, two that
  // overlap, too few) are not taken: the pieces are looked for.
  struct Case {
    ArticleFormat format;
    std::string source;
    std::string rewritten;  // the block's new text
    std::optional<std::vector<std::size_t>> offsets;
    std::string output;
  };
  const Case cases[] = {
      {ArticleFormat::kMarkdown, "甲乙 *丙丁\n", "甲*乙 *丙丁", std::vector<std::size_t>{3}, "甲*乙 \\*丙丁\n"},
      {ArticleFormat::kMarkdown, "甲乙 *丙丁\n", "甲*乙 *丙丁", std::vector<std::size_t>{8}, "甲\\*乙 *丙丁\n"},
      {ArticleFormat::kMarkdown, "甲乙 *丙丁\n", "甲*乙 *丙丁", std::nullopt, "甲\\*乙 *丙丁\n"},
      {ArticleFormat::kMarkdown, "甲乙 *丙丁\n", "甲*乙 *丙丁", std::vector<std::size_t>{0}, "甲\\*乙 *丙丁\n"},
      {ArticleFormat::kMarkdown, "甲乙 *丙丁\n", "甲*乙 *丙丁", std::vector<std::size_t>{}, "甲\\*乙 *丙丁\n"},
      {ArticleFormat::kHtml, "<p>一<b>二</b>三</p>", "一<b>二</b></b>三", std::vector<std::size_t>{3, 13},
       "<p>一<b>二&lt;/b></b>三</p>"},
      {ArticleFormat::kHtml, "<p>一<b>二</b>三</p>", "一<b>二</b></b>三", std::vector<std::size_t>{3, 9},
       "<p>一<b>二</b>&lt;/b>三</p>"},
      {ArticleFormat::kHtml, "<p>一<b>二</b>三</p>", "<b>一<b>二</b>三", std::vector<std::size_t>{0, 12},
       "<p><b>一&lt;b>二</b>三</p>"},
      {ArticleFormat::kHtml, "<p>一<b>二</b>三</p>", "<b></b>二</b>三", std::vector<std::size_t>{0, 3},
       "<p><b></b>二&lt;/b>三</p>"},
      {ArticleFormat::kMarkdown, "甲 *乙* 丙\n", "甲 *乙* 丁", std::vector<std::size_t>{4, 4}, "甲 *乙* 丁\n"},
  };
  for (const Case& c : cases) {
    const MarkupParseResult parsed = parse(c.format, c.source);
    ASSERT_TRUE(parsed.document.has_value()) << c.source;
    ASSERT_EQ(parsed.document->blocks.size(), 1u) << c.source;
    const std::vector<RewrittenBlock> texts = {{c.rewritten, c.offsets}};
    const SpliceResult spliced = splice_markup(c.source, *parsed.document, texts);
    ASSERT_TRUE(spliced.ok()) << c.rewritten;
    EXPECT_EQ(spliced.output, c.output) << c.rewritten;
    EXPECT_TRUE(spliced.kept_blocks.empty()) << c.rewritten;
  }
}

}  // namespace
}  // namespace yz
