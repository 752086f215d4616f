// Hostile markup: pages nested a hundred thousand deep, closed and unclosed,
// and the patterns that make an HTML parser's work grow faster than the page
// are refused in Chinese or rewritten; deep Markdown is rewritten. (Time and
// memory are measured in bench/, not here; these would run for minutes or
// crash if the work were not linear.)
#include <string>

#include <gtest/gtest.h>

#include "rewrite/markup_html.h"
#include "rewrite/markup_html_guard.h"
#include "rewrite/markup_markdown.h"
#include "tests/rewrite/markup_test_support.h"

namespace yz {
namespace {

using markup_test::fake_rewrite_all;
using markup_test::reword;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kText = "今天我们去公园。";

TEST(MarkupLimitsTest, DeepHtmlIsRefusedInChineseBeforeItIsParsed) {
  for (std::size_t depth : {std::size_t{5000}, std::size_t{100000}}) {
    const std::string closed = repeated("<div>", depth) + kText + repeated("</div>", depth);
    const std::string unclosed = repeated("<div>", depth) + kText;
    for (const std::string* page : {&closed, &unclosed}) {
      MarkupParseResult result = parse_html_article(*page);
      EXPECT_FALSE(result.document.has_value()) << depth;
      EXPECT_NE(result.error.find("嵌套超过 512 层"), std::string::npos) << result.error;
    }
  }
}

TEST(MarkupLimitsTest, HtmlJustUnderTheLimitIsRewritten) {
  const std::string page = repeated("<div>", 500) + kText + repeated("</div>", 500);
  MarkupParseResult parsed = parse_html_article(page);
  ASSERT_TRUE(parsed.document.has_value()) << parsed.error;
  ASSERT_EQ(parsed.document->blocks.size(), 1u);
  SpliceResult result = splice_markup(page, *parsed.document, fake_rewrite_all(*parsed.document, reword));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.output, repeated("<div>", 500) + "今天咱们去公园。" + repeated("</div>", 500));
}

TEST(MarkupLimitsTest, TheGuardRefusesWhatTheParserWouldNestDeepAndPassesRealPatterns) {
  struct Pattern {
    const char* what;
    std::string page;
    bool refused;
  };
  const std::size_t n = 2000;
  std::string fonts;
  for (std::size_t i = 0; i < 300; ++i) fonts += "<font class=f" + std::to_string(i) + ">";
  std::string reopened;
  for (std::size_t i = 0; i < n; ++i) reopened += "<p><font class=f" + std::to_string(i) + ">x</p>";
  const Pattern patterns[] = {
      // Elements whose end tag may be left out close as the next one opens.
      {"unclosed list items", "<ul>" + repeated("<li>项", n) + "</ul>", false},
      {"unclosed paragraphs", repeated("<p>段", n), false},
      {"unclosed cells and rows", "<table>" + repeated("<tr><td>格<td>格", n) + "</table>", false},
      {"unclosed definitions", "<dl>" + repeated("<dt>词<dd>义", n) + "</dl>", false},
      {"unclosed options", "<select>" + repeated("<option>项", n) + "</select>", false},
      {"forms one after another", repeated("<form><input></form>", n), false},
      {"a misnested bold in each paragraph", repeated("<p><b>粗</p>", n), false},
      {"links left open", repeated("<a href=x>链", n), false},
      {"formatting waiting to be reopened", fonts + repeated("<div>x</div>", n), false},
      // What nests as deep as it is long.
      {"nested lists", repeated("<li><ul>", n), true},
      {"nested sections in list items", repeated("<li><section>", n), true},
      {"blocks the adoption agency keeps open", repeated("<b><div></b>", n), true},
      {"spans around blocks", repeated("<span><div></span>", n), true},
      {"captions of tables", repeated("<table><caption>", n), true},
      {"cells of tables", repeated("<table><td>", n), true},
      {"svg", repeated("<svg><g>", n), true},
      {"html inside svg", repeated("<svg><foreignObject><div>", n), true},
      {"math", repeated("<math><mi><b>", n), true},
      {"templates", repeated("<template>", n), true},
      {"objects", repeated("<object>", n), true},
      {"ruby", repeated("<ruby><rb>x<rt>y", n), true},
      {"blocks left open in forms", repeated("<form><div></form>", n), true},
      {"html after the body", repeated(repeated("<div>", 300) + "</body>", 3), true},
      // Formatting reopened in every paragraph: a tree much larger than the page.
      {"formatting reopened", reopened, true},
  };
  for (const Pattern& p : patterns) {
    const HtmlGuardResult guard = check_html_guard(p.page);
    EXPECT_EQ(!guard.ok, p.refused) << p.what << ": " << guard.message;
    if (guard.ok) {
      // What the guard passes, the parser does not nest much deeper.
      EXPECT_LE(markup_test::parsed_depth(p.page), 4 * kMaxHtmlDepth) << p.what;
    } else {
      EXPECT_FALSE(guard.message.empty()) << p.what;
    }
  }
}

TEST(MarkupLimitsTest, ATagWithThousandsOfAttributesIsRefused) {
  std::string tag = "<p";
  for (int i = 0; i < 300; ++i) tag += " a" + std::to_string(i) + "=1";
  MarkupParseResult result = parse_html_article(tag + ">" + kText + "</p>");
  EXPECT_FALSE(result.document.has_value());
  EXPECT_NE(result.error.find("300 个属性"), std::string::npos) << result.error;
}

TEST(MarkupLimitsTest, DeepMarkdownIsRewritten) {
  const std::size_t depth = 100000;
  const std::string documents[] = {
      repeated(">", depth) + " " + kText + "\n",
      repeated("- ", depth) + kText + "\n",
      repeated("1. ", depth) + kText + "\n",
      repeated("> ", depth) + kText + "\n" + repeated("> ", depth) + "第二行我们\n",
  };
  for (const std::string& document : documents) {
    MarkupParseResult parsed = parse_markdown_article(document);
    ASSERT_TRUE(parsed.document.has_value()) << parsed.error;
    ASSERT_EQ(parsed.document->blocks.size(), 1u);
    SpliceResult result = splice_markup(document, *parsed.document, fake_rewrite_all(*parsed.document, reword));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.output, markup_test::replace_all(document, "我们", "咱们"));
  }
}

}  // namespace
}  // namespace yz
