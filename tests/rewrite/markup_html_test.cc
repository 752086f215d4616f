// HTML articles: which text is sent, which markup is protected, and that the
// splice gives back the page with only the text of its blocks changed.
#include "rewrite/markup_html.h"

#include <algorithm>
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
using markup_test::reword;

MarkupDocument parsed(std::string_view source) {
  MarkupParseResult result = parse_html_article(source);
  EXPECT_TRUE(result.document.has_value()) << result.error;
  return result.document.value_or(MarkupDocument{});
}

std::vector<std::string> texts_of(const MarkupDocument& document) {
  std::vector<std::string> texts;
  for (const MarkupBlock& block : document.blocks) texts.push_back(block.text);
  return texts;
}

TEST(MarkupHtmlTest, RewritesOnlyTheTextOfThePageFixture) {
  const std::string source = read_fixture("article.html");
  const MarkupDocument document = parsed(source);
  const std::vector<std::string> rewritten = fake_rewrite_all(document, reword);

  SpliceResult result = splice_markup(source, document, rewritten);
  ASSERT_TRUE(result.ok()) << result.failures.front().message;
  EXPECT_EQ(result.output, read_fixture("article.rewritten.html"));

  // Every element, attribute and comment survives, in order.
  EXPECT_EQ(element_sequence(result.output), element_sequence(source));
  // The output has the same blocks; the bytes around them are the source's,
  // and their text is what the service gave back.
  const MarkupDocument reparsed = parsed(result.output);
  ASSERT_EQ(reparsed.blocks.size(), document.blocks.size());
  EXPECT_EQ(outside_blocks(result.output, reparsed), outside_blocks(source, document));
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    EXPECT_EQ(words_of(reparsed.blocks[i]),
              rewritten_words_of(document.blocks[i], RewrittenBlock{rewritten[i], std::nullopt}))
        << i;
    EXPECT_EQ(pieces_of(reparsed.blocks[i]), pieces_of(document.blocks[i])) << i;
  }
  // The title is rewritten with the page; what must never be sent still says
  // 我们 in the output.
  EXPECT_NE(result.output.find("<title>咱们的春天</title>"), std::string::npos);
  for (const char* kept : {"/* 我们 */", "\"<p>我们不改</p>\"", "页眉：我们的注释", "title=\"我们的花园\"",
                           "alt=\"我们的花\"", "<code>water(&quot;我们&quot;)</code>", "<pre>我们 保持 原样</pre>"}) {
    EXPECT_NE(result.output.find(kept), std::string::npos) << kept;
  }
  EXPECT_EQ(document.skipped_runs, 0u);
}

TEST(MarkupHtmlTest, SendsTextWithInlineMarkupAsProtectedPieces) {
  struct Case {
    const char* html;
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> pieces;
  };
  const Case cases[] = {
      {R"(<p>我们在<a href="/x?a=1&amp;b=2">这里</a>。</p>)",
       {R"(我们在<a href="/x?a=1&amp;b=2">这里</a>。)"},
       {{R"(<a href="/x?a=1&amp;b=2">)", "</a>"}}},
      // &amp;, &lt; and &gt; are sent as characters; other references stay.
      {"<p>甲 &amp; 乙 &lt;丙&gt;&nbsp;丁&copy;&#8212;</p>",
       {"甲 & 乙 <丙>&nbsp;丁&copy;&#8212;"},
       {{"&nbsp;", "&copy;&#8212;"}}},
      // An "&#" no digits make a reference is shown as written: it stays, and
      // so do the letters glued to it (a browser reads "&#UC" as those bytes).
      {"<p>甲&#UC乙</p>", {"甲&#UC乙"}, {{"&#UC"}}},
      // Whitespace around a block stays outside; runs inside become one space.
      {"<p>\n   第一行\n   第二行  </p>", {"第一行 第二行"}, {{}}},
      // Nested blocks split the outer text.
      {"<ul><li>外层<ul><li>内层</li></ul>后文</li></ul>", {"外层", "内层", "后文"}, {{}, {}, {}}},
      // Code and its content are one piece; adjacent pieces are one.
      {"<p>代码<code>x&lt;y</code>完<b><i>粗</i></b></p>",
       {"代码<code>x&lt;y</code>完<b><i>粗</i></b>"},
       {{"<code>x&lt;y</code>", "<b><i>", "</i></b>"}}},
      // A comment inside a paragraph travels with it.
      {"<p>前<!-- 注 -->后</p>", {"前<!-- 注 -->后"}, {{"<!-- 注 -->"}}},
      // Text directly in a div or in the body is a block too.
      {"<div>散文<p>段落</p></div>尾巴", {"散文", "段落", "尾巴"}, {{}, {}, {}}},
      // An inline element that wraps a block is a container, not a piece.
      {"<a href=\"/\"><div>卡片</div></a>", {"卡片"}, {{}}},
  };
  for (const Case& c : cases) {
    const MarkupDocument document = parsed(c.html);
    EXPECT_EQ(texts_of(document), c.texts) << c.html;
    ASSERT_EQ(document.blocks.size(), c.pieces.size()) << c.html;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(pieces_of(document.blocks[i]), c.pieces[i]) << c.html;
    }
  }
}

TEST(MarkupHtmlTest, SendsNothingFromCodeFormsAttributesOrWordlessBlocks) {
  const char* pages[] = {
      "<html><head><style>b{}</style><meta name=\"author\" content=\"作者\"></head><body><p>12 / 34</p></body></html>",
      "<pre>预排</pre><textarea>文本框</textarea><script>脚本()</script><template><p>模板</p></template>",
      "<p title=\"属性\"><img src=\"a.png\" alt=\"图\"><br></p><svg><text>图形</text></svg>",
      "<!-- 只有注释 --><p>   </p><select><option>选项</option></select>",
  };
  for (const char* page : pages) {
    EXPECT_TRUE(parsed(page).blocks.empty()) << page;
  }
  // The block's range starts after the tag whose attribute it skips.
  const std::string source = "<p title=\"属性\">正文</p>";
  const MarkupDocument document = parsed(source);
  ASSERT_EQ(document.blocks.size(), 1u);
  EXPECT_EQ(source.substr(document.blocks[0].source.offset, document.blocks[0].source.length), "正文");
}

TEST(MarkupHtmlTest, RewritesAltTextOnlyWhenAsked) {
  const std::string source =
      "<p>看<img src=\"a.png\" alt=\"我们的 &amp; 花\">图</p><p><img alt='我们' src=b.png><img alt=我们></p>";
  EXPECT_EQ(texts_of(parsed(source)), std::vector<std::string>{"看<img src=\"a.png\" alt=\"我们的 &amp; 花\">图"});

  MarkupParseResult with_alt = parse_html_article(source, HtmlOptions{.rewrite_alt_text = true});
  ASSERT_TRUE(with_alt.document.has_value());
  const MarkupDocument& document = *with_alt.document;
  // An unquoted alt value stays as written: new text could end it.
  EXPECT_EQ(texts_of(document), (std::vector<std::string>{"看<img src=\"a.png\" alt=\"我们的 & 花\">图",
                                                          "<img alt='我们' src=b.png><img alt=我们>"}));
  EXPECT_EQ(pieces_of(document.blocks[0]), (std::vector<std::string>{"<img src=\"a.png\" alt=\"", "\">"}));
  // New quotes in the alt text cannot close the attribute.
  SpliceResult result = splice_markup(source, document,
                                      std::vector<std::string>{"看<img src=\"a.png\" alt=\"咱们的 \"&\" 花\">图",
                                                               "<img alt='咱们\'' src=b.png><img alt=我们>"});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.output,
            "<p>看<img src=\"a.png\" alt=\"咱们的 &quot;&amp;&quot; 花\">图</p>"
            "<p><img alt='咱们&#39;' src=b.png><img alt=我们></p>");
  EXPECT_EQ(element_sequence(result.output).size(), element_sequence(source).size());
}

TEST(MarkupHtmlTest, LocatesBlocksAfterAByteOrderMark) {
  const std::string source = "\xEF\xBB\xBF<p>我们</p>";
  const MarkupDocument document = parsed(source);
  ASSERT_EQ(document.blocks.size(), 1u);
  EXPECT_EQ(document.blocks[0].source, (ByteSpan{6, 6}));
  SpliceResult result = splice_markup(source, document, fake_rewrite_all(document, reword));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.output, "\xEF\xBB\xBF<p>咱们</p>");
}

TEST(MarkupHtmlTest, RefusesTextThatIsNotHtml) {
  for (std::string_view source : {std::string_view("我们的文章，没有标签。\n第二段。"), std::string_view(""),
                                  std::string_view("a < b and c > d")}) {
    MarkupParseResult result = parse_html_article(source);
    EXPECT_FALSE(result.document.has_value()) << source;
    EXPECT_NE(result.error.find("没有 HTML 标签"), std::string::npos) << result.error;
  }
  MarkupParseResult broken = parse_html_article("<p>\xff\xfe</p>");
  EXPECT_FALSE(broken.document.has_value());
  EXPECT_NE(broken.error.find("UTF-8"), std::string::npos);
}

TEST(MarkupHtmlTest, SpliceEscapesNewTextAndLetsPiecesMove) {
  const std::string source = "<h2>旧</h2>\n<p>我们<a href=\"/x\">链接</a>和<br>其他</p>\n";
  const MarkupDocument document = parsed(source);
  ASSERT_EQ(document.blocks.size(), 2u);
  // The service answers with markup characters of its own and moves the
  // link's start tag to the end of the sentence.
  const std::vector<std::string> rewritten = {"新 <b> & \"引号\"", "和<br>其他我们<a href=\"/x\">链接</a>"};
  SpliceResult result = splice_markup(source, document, rewritten);
  ASSERT_TRUE(result.ok()) << result.failures.front().message;
  EXPECT_EQ(result.output, "<h2>新 &lt;b> & \"引号\"</h2>\n<p>和<br>其他我们<a href=\"/x\">链接</a></p>\n");
  std::vector<std::string> before = element_sequence(source), after = element_sequence(result.output);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

TEST(MarkupHtmlTest, SpliceFailsWhenAPieceIsLostAndGivesNoPage) {
  const std::string source = "<p>第一<b>粗</b>段</p><p>第二<i>斜</i>段</p><p>第三段</p>";
  const MarkupDocument document = parsed(source);
  ASSERT_EQ(document.blocks.size(), 3u);
  SpliceResult result = splice_markup(source, document, std::vector<std::string>{"第一<b>粗段", "第二段", "三"});
  EXPECT_TRUE(result.output.empty());
  ASSERT_EQ(result.failures.size(), 3u);
  EXPECT_EQ(result.failures[0].block_index, 0u);
  EXPECT_EQ(result.failures[0].missing_piece, "</b>");
  EXPECT_EQ(result.failures[1].block_index, 1u);
  EXPECT_EQ(result.failures[1].missing_piece, "<i>");
  EXPECT_EQ(result.failures[2].missing_piece, "</i>");
  EXPECT_NE(result.failures[0].message.find("</b>"), std::string::npos);

  // A piece given twice is claimed once; its second copy is new text.
  SpliceResult doubled = splice_markup(source, document, std::vector<std::string>{"<b>一</b></b>", "<i>二</i>", "三"});
  ASSERT_TRUE(doubled.ok());
  EXPECT_EQ(doubled.output, "<p><b>一</b>&lt;/b></p><p><i>二</i></p><p>三</p>");

  SpliceResult short_list = splice_markup(source, document, std::vector<std::string>{"一", "二"});
  EXPECT_FALSE(short_list.ok());
  EXPECT_TRUE(short_list.output.empty());
}

TEST(MarkupHtmlTest, MalformedMarkupKeepsEveryByteOutsideTheText) {
  // Unclosed and misnested formatting, a stray end tag, text a table pushes
  // out of itself, an implied paragraph end.
  const char* pages[] = {
      "<p>未闭合的<b>粗体<p>下一段</b>文字",
      "<p>多余的</span>结束标签我们</p>",
      "<table>表外我们<tr><td>格子我们</td></tr></table>",
      "<p>一段我们<div>块我们</div>",
      "<b><i>交错我们</b>之后我们</i>",
  };
  for (const char* page : pages) {
    const std::string source = page;
    const MarkupDocument document = parsed(source);
    EXPECT_FALSE(document.blocks.empty()) << page;
    SpliceResult result = splice_markup(source, document, fake_rewrite_all(document, reword));
    ASSERT_TRUE(result.ok()) << page;
    EXPECT_EQ(element_sequence(result.output), element_sequence(source)) << page;
    const MarkupDocument reparsed = parsed(result.output);
    ASSERT_EQ(reparsed.blocks.size(), document.blocks.size()) << page;
    EXPECT_EQ(outside_blocks(result.output, reparsed), outside_blocks(source, document)) << page;
    // Whatever was not skipped was rewritten.
    std::string words;
    for (const MarkupBlock& block : reparsed.blocks) words += words_of(block);
    EXPECT_EQ(words.find("我们"), std::string::npos) << page << " -> " << result.output;
  }
}

TEST(MarkupHtmlTest, WhitespaceNewTextPutsAtABlocksEndsIsDropped) {
  // The parser leaves a block's edge whitespace outside it; new whitespace
  // there would make the block another stretch of the page when read again.
  struct Case {
    std::string source;
    std::string rewritten;
    std::string output;
  };
  const Case cases[] = {
      {"<ul><li>二</li></ul>", "\t二", "<ul><li>二</li></ul>"},
      {"<p> 旧<b>词</b> </p>", "\n 新<b>词</b>\r\n", "<p> 新<b>词</b> </p>"},
      {"<p>旧</p>", " 新 词 ", "<p>新 词</p>"},
      // Pieces the parser drops (NUL bytes) open a block only right before
      // its words, so whitespace among them goes too.
      {std::string("<p>旧\0 \0 \0新</p>", 18), std::string("\0 \0 \0新", 8), std::string("<p>\0\0\0新</p>", 13)},
      {"<meta name=\"keywords\" content=\"旧词\">", " 新词\t", "<meta name=\"keywords\" content=\"新词\">"},
      // A tag the parser drops (left open at the page's end) closes a block
      // only right after its words: a space before it would leave it out.
      {"<p>旧 词<x a=\"", "旧 <x a=\"", "<p>旧<x a=\""},
      {"<p>旧<b>词</b>了<x a=\"", "旧<b>新</b> <x a=\"", "<p>旧<b>新</b><x a=\""},
      // Whitespace between NUL bytes at a block's end is its text only after
      // words: with the words before it dropped, it is dropped too, so that
      // the NUL bytes after it stay in the block.
      {std::string("<p>旧<br>了\0\n\0", 16), std::string("新<br>\0 \0", 10), std::string("<p>新<br>\0\0", 12)},
      {std::string("html><head><meta1&#</html>\x05\0\n\0", 30), std::string("新><head><meta1&#</html>\0 \0", 28),
       std::string("新><head><meta1&#</html>\0\0", 27)},
  };
  for (const Case& c : cases) {
    const MarkupDocument document = parsed(c.source);
    ASSERT_EQ(document.blocks.size(), 1u) << c.source;
    SpliceResult result = splice_markup(c.source, document, std::vector<std::string>{c.rewritten});
    ASSERT_TRUE(result.ok()) << c.source;
    EXPECT_EQ(result.output, c.output);
    const MarkupDocument reparsed = parsed(result.output);
    ASSERT_EQ(reparsed.blocks.size(), 1u) << result.output;
    EXPECT_EQ(outside_blocks(result.output, reparsed), outside_blocks(c.source, document)) << c.source;
  }
}

TEST(MarkupHtmlTest, MarkupTheParserDropsStaysInItsBlockWhenTheWordsAroundItGo) {
  // End tags of no open element and NUL bytes are dropped by the parser, so
  // its text or next element begins after them, and after the last words
  // they belong to no text; they are pieces of the block all the same, and a
  // rewrite that drops the words before or after them gives a page whose
  // block has the same pieces and the same bytes around it.
  using namespace std::string_literals;
  struct Case {
    std::string source;
    std::string rewritten;  // the block's new text
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"<ul><li>一</l>二</li></ul>", "</l>二", {"</l>"}},
      {"<p>一</x></y>二我们</p>", "</x></y>二", {"</x></y>"}},
      {"<p></l>二</p>", "</l>三", {"</l>"}},
      {"<p>一</l><b>二</b></p>", "</l><b>二</b>", {"</l><b>", "</b>"}},
      {"<p>一\0二</p>"s, "\0二"s, {"\0"s}},
      {"<p>一\0</l>二</p>"s, "\0</l>二"s, {"\0</l>"s}},
      {"<p>一</x>二\0\0</p>"s, "一</x>\0\0"s, {"</x>", "\0\0"s}},
      {"html><head><meta1&#</html>\x05\0\0"s, "html><head><meta1&#</html>\0\0"s, {"<head><meta1&#</html>", "\0\0"s}},
      {"<ul><la>一</l>二</li></ul>", "<la>一</l></li>", {"<la>", "</l>", "</li>"}},
      {"<p>一<b>二</b>三</x></p>", "一<b>二</b></x>", {"<b>", "</b>", "</x>"}},
  };
  for (const Case& c : cases) {
    const MarkupDocument document = parsed(c.source);
    ASSERT_EQ(document.blocks.size(), 1u) << c.source;
    EXPECT_EQ(pieces_of(document.blocks[0]), c.pieces) << c.source;
    SpliceResult result = splice_markup(c.source, document, std::vector<std::string>{c.rewritten});
    ASSERT_TRUE(result.ok()) << c.source;
    const MarkupDocument reparsed = parsed(result.output);
    ASSERT_EQ(reparsed.blocks.size(), 1u) << result.output;
    EXPECT_EQ(reparsed.blocks[0].text, c.rewritten) << c.source;
    EXPECT_EQ(outside_blocks(result.output, reparsed), outside_blocks(c.source, document)) << c.source;
  }
}

TEST(MarkupHtmlTest, ALineBreakNewTextPutsRightAfterATagIsText) {
  // The parser starts a text after a tag at the line feed of its "\r\n";
  // the carriage return before it is still the text's, not a piece.
  const std::vector<std::string> rewrites[] = {
      {"<p>一<x>二</x>三</p>", "一<x>\r\n二</x>三"},
      {"<p>一<b>二</b>三</p>", "一<b>二</b>\r\n三"},
      {"<ul><li>一<il/>二</li></ul>", "一<il/>\r\n二"},
  };
  for (const std::vector<std::string>& rewrite : rewrites) {
    const std::string& source = rewrite[0];
    const MarkupDocument document = parsed(source);
    ASSERT_EQ(document.blocks.size(), 1u) << source;
    SpliceResult result = splice_markup(source, document, std::vector<std::string>{rewrite[1]});
    ASSERT_TRUE(result.ok()) << source;
    const MarkupDocument reparsed = parsed(result.output);
    ASSERT_EQ(reparsed.blocks.size(), 1u) << result.output;
    EXPECT_EQ(pieces_of(reparsed.blocks[0]), pieces_of(document.blocks[0])) << result.output;
    EXPECT_EQ(outside_blocks(result.output, reparsed), outside_blocks(source, document)) << result.output;
  }
}

TEST(MarkupHtmlTest, ATagLeftOpenAtThePagesEndIsAPiece) {
  // With no '>' after it, the parser drops a tag or reads a declaration or
  // comment to the page's end: a rewrite must not change it ("<!DOCTYPE"
  // rewritten "<!DOCYPE" would be a comment).
  const std::vector<std::string> pages[] = {
      {"<p>一<!DOCTYPE 二", "<!DOCTYPE 二"},
      {"<p>一<x 二", "<x 二"},
  };
  for (const std::vector<std::string>& page : pages) {
    const MarkupDocument document = parsed(page[0]);
    ASSERT_EQ(document.blocks.size(), 1u) << page[0];
    EXPECT_EQ(pieces_of(document.blocks[0]), std::vector<std::string>{page[1]}) << page[0];
  }
}

TEST(MarkupHtmlTest, TextAfterTheBodyIsRewrittenWhereItIsWrittenOrLeftAlone) {
  // The parser moves text after </body> into the body, and its span for the
  // text takes in the end tags it was moved across.
  const std::string source = "<p>我们</p></body>我们之后</html>\n";
  const MarkupDocument document = parsed(source);
  EXPECT_EQ(document.skipped_runs, 0u);
  SpliceResult result = splice_markup(source, document, fake_rewrite_all(document, reword));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.output, "<p>咱们</p></body>咱们之后</html>\n");

  // When the span cannot be checked against the parser's text (a character
  // reference in it), the text is left as written and counted.
  const std::string unchecked = "<p>我们</p></body>我们&copy;之后</html>";
  const MarkupDocument skipping = parsed(unchecked);
  EXPECT_EQ(skipping.skipped_runs, 1u);
  SpliceResult kept = splice_markup(unchecked, skipping, fake_rewrite_all(skipping, reword));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.output, "<p>咱们</p></body>我们&copy;之后</html>");
}

TEST(MarkupHtmlTest, TextAfterTheHtmlEndTagIsABlockOfItsOwn) {
  // Text after </html> goes back into the element left open before it: the
  // end tag between is the tree's, not markup the parser dropped, so each
  // side is a block, ending where it would with the other side's words gone
  // (the markup the parser dropped on either side stays with its side).
  struct Case {
    std::string source;
    std::vector<std::string> texts;
    std::vector<std::string> rewritten;
  };
  const Case cases[] = {
      {"<p>一<x></html>二", {"一<x>", "二"}, {"三<x>", "四"}},
      {"<p>一<x></y></html></z>二", {"一<x></y>", "</z>二"}, {"三<x></y>", "</z>四"}},
  };
  for (const Case& c : cases) {
    const MarkupDocument document = parsed(c.source);
    std::vector<std::string> texts;
    for (const MarkupBlock& block : document.blocks) texts.push_back(block.text);
    EXPECT_EQ(texts, c.texts) << c.source;
    SpliceResult result = splice_markup(c.source, document, c.rewritten);
    ASSERT_TRUE(result.ok()) << c.source;
    const MarkupDocument reparsed = parsed(result.output);
    EXPECT_EQ(outside_blocks(result.output, reparsed), outside_blocks(c.source, document)) << result.output;
    // The first block's words dropped before the tag of the tree.
    const std::string shorter = c.source.substr(0, c.source.find("</html>")) + "</html>";
    const MarkupDocument alone = parsed(shorter);
    ASSERT_EQ(alone.blocks.size(), 1u) << shorter;
    EXPECT_EQ(alone.blocks[0].source.end(), document.blocks[0].source.end()) << shorter;
  }
}

}  // namespace
}  // namespace yz
