// Markdown articles: which text is sent, which markup is protected, and that
// the splice gives back the article with only the text of its blocks changed.
#include "rewrite/markup_markdown.h"

#include <cmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/rewrite/markup_test_support.h"

namespace yz {
namespace {

using markup_test::element_sequence;
using markup_test::fake_rewrite_all;
using markup_test::outside_blocks;
using markup_test::pieces_of;
using markup_test::read_fixture;
using markup_test::rendered_elements;
using markup_test::replace_all;
using markup_test::reword;
using markup_test::visible_answer;
using markup_test::visible_words;

MarkupDocument parsed(std::string_view source) {
  MarkupParseResult result = parse_markdown_article(source);
  EXPECT_TRUE(result.document.has_value()) << result.error;
  return result.document.value_or(MarkupDocument{});
}

std::vector<std::string> texts_of(const MarkupDocument& document) {
  std::vector<std::string> texts;
  for (const MarkupBlock& block : document.blocks) texts.push_back(block.text);
  return texts;
}

// Splices the fake service's answers into source and checks what every
// article must keep: the rendered structure, the bytes around the blocks,
// and the service's words inside them. Returns the output.
std::string rewrite_and_check(const std::string& source) {
  const MarkupDocument document = parsed(source);
  const std::vector<std::string> rewritten = fake_rewrite_all(document, reword);
  SpliceResult result = splice_markup(source, document, rewritten);
  EXPECT_TRUE(result.ok()) << source;
  if (!result.ok()) return {};
  EXPECT_EQ(rendered_elements(result.output), rendered_elements(source)) << result.output;
  const MarkupDocument reparsed = parsed(result.output);
  EXPECT_EQ(reparsed.blocks.size(), document.blocks.size()) << result.output;
  if (reparsed.blocks.size() != document.blocks.size()) return result.output;
  EXPECT_EQ(outside_blocks(result.output, reparsed), outside_blocks(source, document)) << result.output;
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    EXPECT_EQ(visible_words(reparsed.blocks[i]), visible_answer(document.blocks[i], reword)) << i;
    EXPECT_EQ(pieces_of(reparsed.blocks[i]), pieces_of(document.blocks[i])) << i;
  }
  return result.output;
}

TEST(MarkupMarkdownTest, RewritesOnlyTheTextOfTheArticleFixture) {
  const std::string source = read_fixture("article.md");
  const std::string output = rewrite_and_check(source);
  EXPECT_EQ(output, read_fixture("article.rewritten.md"));
  // Front matter, code, link targets and titles, images and reference
  // definitions still say 我们.
  for (const char* kept :
       {"title: 我们的春天\ntags: [花园, 我们]\n", "`我们的工具`", "\"我们的花园\")", "![我们的花](/img/flower.png)",
        "echo \"我们 保持 原样\"", "[ref]: https://example.com/ref \"我们的参考\""}) {
    EXPECT_NE(output.find(kept), std::string::npos) << kept;
  }
}

TEST(MarkupMarkdownTest, SendsTextWithInlineMarkupAsProtectedPieces) {
  struct Case {
    const char* markdown;
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> pieces;
  };
  const Case cases[] = {
      {"我们在[这里](/x_y \"标题\")。", {"我们在[这里](/x_y \"标题\")。"}, {{"[", "](/x_y \"标题\")"}}},
      {"**粗**、*斜*、~~删~~", {"**粗**、*斜*、~~删~~"}, {{"**", "**", "*", "*", "~~", "~~"}}},
      // Escapes stay as written; a lone backslash is text.
      {"\\*不是强调\\* \\ 反斜杠", {"\\*不是强调\\* \\ 反斜杠"}, {{"\\*", "\\*"}}},
      {"代码`a [b] *c*`和``x ` y``完", {"代码`a [b] *c*`和``x ` y``完"}, {{"`a [b] *c*`", "``x ` y``"}}},
      {"<span class=\"k\">内联</span>见<https://a.b/c>",
       {"<span class=\"k\">内联</span>见<https://a.b/c>"},
       {{"<span class=\"k\">", "</span>", "<https://a.b/c>"}}},
      {"![图](a.png) 说明 &copy; 2024 [引用][r]",
       {"![图](a.png) 说明 &copy; 2024 [引用][r]"},
       {{"![图](a.png)", "&copy;", "[", "][r]"}}},
      // A '>' inside a quoted attribute or a comment does not end it; a ')'
      // inside a link's title does not end the link.
      {"见<a title=\"x>y\" href=\"/\">链</a>与<!-- a > b -->后",
       {"见<a title=\"x>y\" href=\"/\">链</a>与<!-- a > b -->后"},
       {{"<a title=\"x>y\" href=\"/\">", "</a>", "<!-- a > b -->"}}},
      {"[链](/u \"标题 (括号\")后", {"[链](/u \"标题 (括号\")后"}, {{"[", "](/u \"标题 (括号\")"}}},
      // "(...)" after a "]" closes a link only as a destination and a title;
      // otherwise it is text, and a link or image after it is one of its own.
      {"甲![图](a.p 与 ![ ![丙) 与](c.png)乙",
       {"甲![图](a.p 与 ![ ![丙) 与](c.png)乙"},
       {{"![图]", "![", "![丙) 与](c.png)"}}},
      {"甲[乙](a b)丙", {"甲[乙](a b)丙"}, {{"[", "]"}}},
      {"甲[乙](a \"t\" x)丙", {"甲[乙](a \"t\" x)丙"}, {{"[", "]"}}},
      {"甲[乙](<a b> 't')丙", {"甲[乙](<a b> 't')丙"}, {{"[", "](<a b> 't')"}}},
      {"甲[乙](a(b)c (t))丙", {"甲[乙](a(b)c (t))丙"}, {{"[", "](a(b)c (t))"}}},
      // A line break travels with the next line's container prefix.
      {"> 第一行\n> 第二行", {"第一行\n> 第二行"}, {{"\n> "}}},
      {"- 项目\n  缩进\n懒惰行", {"项目\n  缩进\n懒惰行"}, {{"\n  ", "\n"}}},
      {"硬换行  \n下一行\\\n末行", {"硬换行  \n下一行\\\n末行"}, {{"  \n", "\\\n"}}},
      {"## 标题 ##  \n\n标题二\n===", {"标题", "标题二"}, {{}, {}}},
      // Reference definitions at a paragraph's top are not its text.
      {"[r]: /url \"题\"\n正文在此", {"正文在此"}, {{}}},
      {"| 甲 | 乙 |\n| :-- | --: |\n| 丙 \\| 丁 | 12 |\n|`码`文|  |",
       {"甲", "乙", "丙 \\| 丁", "`码`文"},
       {{}, {}, {"\\|"}, {"`码`"}}},
  };
  for (const Case& c : cases) {
    const MarkupDocument document = parsed(c.markdown);
    EXPECT_EQ(texts_of(document), c.texts) << c.markdown;
    ASSERT_EQ(document.blocks.size(), c.pieces.size()) << c.markdown;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(pieces_of(document.blocks[i]), c.pieces[i]) << c.markdown;
    }
  }
}

TEST(MarkupMarkdownTest, SendsNothingFromCodeHtmlBlocksFrontMatterOrWordlessBlocks) {
  const char* articles[] = {
      "    缩进的代码\n",        "```\n围栏代码\n```\n",
      "---\ntitle: 前言\n---\n", "段落前\n\n<div>\nHTML 块\n</div>\n",
      "123 456\n\n---\n\n- 7\n", "[r]: /url\n",
  };
  EXPECT_EQ(texts_of(parsed(articles[0])), std::vector<std::string>{});
  EXPECT_EQ(texts_of(parsed(articles[1])), std::vector<std::string>{});
  EXPECT_EQ(texts_of(parsed(articles[2])), std::vector<std::string>{});
  EXPECT_EQ(texts_of(parsed(articles[3])), std::vector<std::string>{"段落前"});
  EXPECT_EQ(texts_of(parsed(articles[4])), std::vector<std::string>{});
  EXPECT_EQ(texts_of(parsed(articles[5])), std::vector<std::string>{});
  // Without its closing line, "---" is a rule and what follows is text.
  EXPECT_EQ(texts_of(parsed("---\n不是前言\n")), std::vector<std::string>{"不是前言"});
}

TEST(MarkupMarkdownTest, LocatesBlocksAfterAByteOrderMarkAndFrontMatter) {
  for (const std::string& source :
       {std::string("\xEF\xBB\xBF段落 *我们*\n"), std::string("\xEF\xBB\xBF---\na: 1\n---\n段落 *我们*\n")}) {
    const MarkupDocument document = parsed(source);
    ASSERT_EQ(document.blocks.size(), 1u);
    EXPECT_EQ(source.substr(document.blocks[0].source.offset, document.blocks[0].source.length), "段落 *我们*");
    EXPECT_EQ(rewrite_and_check(source), replace_all(source, "我们", "咱们"));
  }
}

TEST(MarkupMarkdownTest, RefusesHtmlGivenAsMarkdown) {
  for (std::string_view source : {std::string_view("<!DOCTYPE html>\n<html><body><p>文字</p></body></html>"),
                                  std::string_view("  <HTML>\n<p>文字</p>")}) {
    MarkupParseResult result = parse_markdown_article(source);
    EXPECT_FALSE(result.document.has_value()) << source;
    EXPECT_NE(result.error.find("看起来是 HTML"), std::string::npos) << result.error;
  }
  MarkupParseResult broken = parse_markdown_article("文字\xc3");
  EXPECT_FALSE(broken.document.has_value());
  EXPECT_NE(broken.error.find("UTF-8"), std::string::npos);
  // Anything else is Markdown, plain prose included.
  EXPECT_EQ(texts_of(parsed("只是一段文字 a < b。")), std::vector<std::string>{"只是一段文字 a < b。"});
}

TEST(MarkupMarkdownTest, SpliceEscapesNewTextSoItOpensNoMarkup) {
  const std::string source = "> - 原文**粗**\n";
  const MarkupDocument document = parsed(source);
  ASSERT_EQ(document.blocks.size(), 1u);
  const std::vector<std::string> rewritten = {"  # 1. 新*斜*和**粗** [链] <b> a_b |管| \\ &amp; ~删~\n尾  "};
  SpliceResult result = splice_markup(source, document, rewritten);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.output, "> - \\# 1. 新\\*斜\\*和**粗** \\[链\\] \\<b> a\\_b |管| \\ \\&amp; \\~删\\~ 尾\n");
  EXPECT_EQ(rendered_elements(result.output), rendered_elements(source));
  // A reader sees the service's words, and only its own markup works.
  char* html = cmark_markdown_to_html(result.output.data(), result.output.size(), CMARK_OPT_DEFAULT);
  EXPECT_STREQ(html,
               "<blockquote>\n<ul>\n<li># 1. 新*斜*和<strong>粗</strong> [链] &lt;b&gt; a_b |管| \\ &amp;amp; "
               "~删~ 尾</li>\n</ul>\n</blockquote>\n");
  std::free(html);

  // A new text that starts like a list item or a heading stays a paragraph.
  for (const char* start : {"- 列表", "+ 列表", "3) 列表", "12. 列表", "## 标题", "> 引用", "=== "}) {
    SpliceResult line = splice_markup("原文\n", parsed("原文\n"), std::vector<std::string>{start});
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(rendered_elements(line.output), rendered_elements("原文\n")) << line.output;
  }
}

TEST(MarkupMarkdownTest, SpliceFailsWhenAPieceIsLost) {
  const std::string source = "一[链](/a)段\n\n二`码`段\n";
  const MarkupDocument document = parsed(source);
  ASSERT_EQ(document.blocks.size(), 2u);
  SpliceResult result = splice_markup(source, document, std::vector<std::string>{"一[链段", "二`码`段"});
  EXPECT_TRUE(result.output.empty());
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].block_index, 0u);
  EXPECT_EQ(result.failures[0].missing_piece, "](/a)");
}

TEST(MarkupMarkdownTest, ContainersAndLineEndingsSurviveTheRewrite) {
  const char* articles[] = {
      "> 我们的引用\n> 第二行我们\n>\n> > 嵌套的我们\n", "1. 我们第一\n   延续我们\n2. 我们第二\n\n   第二段我们\n",
      "- 外层我们\n  - 内层我们\n懒惰行我们\n",          "我们的段落\r\n第二行我们\r\n\r\n# 标题我们\r\n",
      "\t- 制表符\n\n我们*强调*\n标题我们\n--------\n",  "| 我们 | 表格 |\n|---|---|\n| 单元我们 | `码我们` |\n",
  };
  for (const char* article : articles) {
    const std::string output = rewrite_and_check(article);
    std::string words;
    for (const MarkupBlock& block : parsed(output).blocks) words += words_of(block);
    EXPECT_EQ(words.find("我们"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace yz
