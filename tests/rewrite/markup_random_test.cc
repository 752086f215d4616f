// Random markup, from pieces chosen to meet the parsers' hard cases: every
// article whose blocks are rewritten keeps its structure, the bytes around
// its blocks and the service's words.
#include <cmark.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"
#include "tests/rewrite/markup_test_support.h"

namespace yz {
namespace {

using markup_test::element_sequence;
using markup_test::fake_rewrite_all;
using markup_test::outside_blocks;
using markup_test::reword;
using markup_test::visible_answer;
using markup_test::visible_words;

// Renders the Markdown with cmark's default options and reduces the HTML to its element sequence,
// so structure is compared as a CommonMark reader sees it. The buffer cmark returns is released
// here with std::free after the sequence has been copied out of it.
std::vector<std::string> rendered_elements(const std::string& markdown) {
  char* html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT);
  std::vector<std::string> elements = element_sequence(html);
  std::free(html);
  return elements;
}

// Joins 1 to 30 tokens, each picked from the array. N is deduced from the array, so random() % N
// always stays in range. Example: a first draw of 29 gives 29 % 30 + 1 = 30 tokens.
template <std::size_t N>
std::string random_article(std::mt19937& random, const char* const (&tokens)[N]) {
  std::string article;
  const int count = static_cast<int>(random() % 30) + 1;
  for (int i = 0; i < count; ++i) article += tokens[random() % N];
  return article;
}

// Parses source as Markdown or HTML, splices the fake service's answers and checks the output.
// Element sequence, block count, the bytes outside the blocks and each block's visible words must
// all match.
void check_round_trip(const std::string& source, bool markdown) {
  MarkupParseResult parsed = markdown ? parse_markdown_article(source) : parse_html_article(source);
  // An article the parser refuses ends the check without a failure, so random input that trips a
  // limit or a format check only narrows coverage.
  if (!parsed.document) return;
  const MarkupDocument& document = *parsed.document;
  // Blocks may touch but never overlap or run backwards: block i-1 must end at or before block i
  // begins.
  for (std::size_t i = 1; i < document.blocks.size(); ++i) {
    ASSERT_LE(document.blocks[i - 1].source.end(), document.blocks[i].source.offset) << source;
  }
  const std::vector<std::string> rewritten = fake_rewrite_all(document, reword);
  SpliceResult result = splice_markup(source, document, rewritten);
  ASSERT_TRUE(result.ok()) << source << "\n" << result.failures.front().message;
  // Markdown is compared through cmark's rendering. HTML is compared through the element sequence
  // of its own text.
  if (markdown) {
    ASSERT_EQ(rendered_elements(result.output), rendered_elements(source)) << source << "\n--->\n" << result.output;
  } else {
    ASSERT_EQ(element_sequence(result.output), element_sequence(source)) << source << "\n--->\n" << result.output;
  }
  // The output is parsed again rather than reusing document, because block offsets shift when the
  // new words differ in byte length. outside_blocks then measures each text against its own block
  // positions.
  MarkupParseResult again = markdown ? parse_markdown_article(result.output) : parse_html_article(result.output);
  ASSERT_TRUE(again.document.has_value()) << result.output;
  ASSERT_EQ(again.document->blocks.size(), document.blocks.size()) << source << "\n--->\n" << result.output;
  ASSERT_EQ(outside_blocks(result.output, *again.document), outside_blocks(source, document)) << source;
  // Words are matched block by block by index, which relies on the equal block count asserted
  // above.
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    ASSERT_EQ(visible_words(again.document->blocks[i]), visible_answer(document.blocks[i], reword)) << source;
  }
}

// Pipe tables are left out: the reference reading is CommonMark's, which has
// none, and an inline element may cross a cell's pipe in one reading only.
// So is '"': cmark 0.30 keeps the title of a reference definition it then
// rejects for what follows the title, and shows the same line as text too.
TEST(MarkupRandomTest, RandomMarkdownKeepsItsStructure) {
  // The tokens mix emphasis, code spans, links, raw HTML, entities, escapes, container prefixes,
  // setext and rule lines, CRLF and reference definitions. Random joins of them land on cases
  // where CommonMark's reading turns on a single character.
  static const char* const kTokens[] = {
      "我们",       "文字",  " ",      "\n",        "\n\n",    "*",     "**", "_",   "`",
      "``",         "[",     "]",      "(",         ")",       "](/u)", "![", "<b>", "</b>",
      "<!-- c -->", "&amp;", "&copy;", "\\",        "\\*",     "> ",    "- ", "1. ", "# ",
      "   ",        "    ",  "|",      "---",       "\n---\n", "```",   "~~", "<",   ">",
      "'",          "\t",    "===",    "[r]: /x\n", "\r\n",    "&",     "#",  "+ ",  "<https://x.y/z>",
      "<![x](/y)",  "\\\n"};
  // A fixed seed draws the same 4000 articles on every run, so a failing source printed by an
  // assertion can be reproduced.
  std::mt19937 random(20240601);
  for (int i = 0; i < 4000; ++i) {
    check_round_trip(random_article(random, kTokens), true);
    // An ASSERT inside check_round_trip only returns from that helper. HasFatalFailure stops the
    // loop at the first failing article instead of running the rest.
    if (HasFatalFailure()) return;
  }
}

TEST(MarkupRandomTest, RandomHtmlKeepsItsStructure) {
  // The tokens include unclosed and misnested tags, raw-text elements, foreign content, an
  // attribute value holding '>', and a bare '&' or '<'.
  static const char* const kTokens[] = {"我们",
                                        "文字",
                                        " ",
                                        "\n",
                                        "<p>",
                                        "</p>",
                                        "<b>",
                                        "</b>",
                                        "<i>",
                                        "</i>",
                                        "<a href=\"/x\">",
                                        "</a>",
                                        "<br>",
                                        "<img src=a alt=\"我们\">",
                                        "<div>",
                                        "</div>",
                                        "<ul>",
                                        "<li>",
                                        "</li>",
                                        "</ul>",
                                        "<table>",
                                        "<tr>",
                                        "<td>",
                                        "</td>",
                                        "</tr>",
                                        "</table>",
                                        "<!-- c -->",
                                        "&amp;",
                                        "&lt;",
                                        "&nbsp;",
                                        "<code>",
                                        "</code>",
                                        "<pre>",
                                        "</pre>",
                                        "<script>x<y</script>",
                                        "</span>",
                                        "<span>",
                                        "&",
                                        "<",
                                        ">",
                                        "</body>",
                                        "<html>",
                                        "<h1>",
                                        "</h1>",
                                        "<select><option>选</select>",
                                        "<textarea>t",
                                        "<p class='x>y'>",
                                        "<svg><p>svg</svg>",
                                        "<font>",
                                        "<center>",
                                        "<dl><dt>术语<dd>定义",
                                        "&copy",
                                        "<title>题</title>"};
  std::mt19937 random(20240602);
  for (int i = 0; i < 4000; ++i) {
    // A leading "<p>" is added, so every HTML article opens with a paragraph element before its
    // random tokens.
    check_round_trip("<p>" + random_article(random, kTokens), false);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace yz
