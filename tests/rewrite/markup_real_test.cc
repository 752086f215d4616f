// Real documents (tests/data/markup/real: English Markdown and HTML from
// Debian's documentation, two of them in ISO-8859-1): with nothing changed
// every one comes back byte for byte through the masking the rewrite service
// does and the page's own charset; with text changed only text changes.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rewrite/markup_charset.h"
#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"
#include "rewrite/protected_terms.h"
#include "tests/rewrite/markup_test_support.h"

namespace yz {
namespace {

using markup_test::element_sequence;
using markup_test::fake_rewrite_all;
using markup_test::outside_blocks;
using markup_test::pieces_of;
using markup_test::rendered_elements;
using markup_test::replace_all;
using markup_test::visible_answer;
using markup_test::visible_words;

struct Document {
  std::string name;
  ArticleFormat format;
  std::string bytes;
};

std::vector<Document> real_documents() {
  std::vector<Document> documents;
  const std::filesystem::path folder = std::filesystem::path(YZ_SOURCE_DIR) / "tests/data/markup/real";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const ArticleFormat format = article_format_for_file_name(name);
    if (format == ArticleFormat::kText) continue;
    documents.push_back({name, format, markup_test::read_fixture("real/" + name)});
  }
  std::sort(documents.begin(), documents.end(), [](const Document& a, const Document& b) { return a.name < b.name; });
  return documents;
}

MarkupParseResult parse(ArticleFormat format, std::string_view text) {
  return format == ArticleFormat::kHtml ? parse_html_article(text) : parse_markdown_article(text);
}

// The text of a document as the command line reads it: a page in the charset
// it declares when its bytes are not UTF-8.
std::string text_of(const Document& document, std::string* charset) {
  if (document.format == ArticleFormat::kHtml) {
    if (auto declared = declared_html_charset(document.bytes)) {
      if (auto text = decode_charset(document.bytes, *declared); text && *text != document.bytes) {
        *charset = *declared;
        return *text;
      }
    }
  }
  return document.bytes;
}

// The elements of a page with the content of its description and keywords
// left out: those are rewritten with the page.
std::vector<std::string> page_structure(const std::string& html) {
  std::vector<std::string> elements = element_sequence(html);
  for (std::string& element : elements) {
    const std::string lower = replace_all(replace_all(element, "Description", "description"), "Keywords", "keywords");
    if (lower.starts_with("meta name=\"description\"") || lower.starts_with("meta name=\"keywords\"")) {
      element = element.substr(0, element.find(" content="));
    }
  }
  return elements;
}

// A rewrite of English into Chinese, a few words at a time.
std::string to_chinese(const std::string& text) {
  return replace_all(replace_all(replace_all(text, " the ", " 这个 "), "The ", "这个 "), " and ", " 和 ");
}

TEST(MarkupRealDocumentsTest, ThereAreEnoughOfThem) {
  std::size_t markdown = 0, html = 0;
  for (const Document& document : real_documents()) (document.format == ArticleFormat::kHtml ? html : markdown) += 1;
  EXPECT_GE(markdown, 20u);
  EXPECT_GE(html, 20u);
}

TEST(MarkupRealDocumentsTest, UnchangedDocumentsComeBackByteForByte) {
  for (const Document& document : real_documents()) {
    std::string charset;
    const std::string text = text_of(document, &charset);
    MarkupParseResult parsed = parse(document.format, text);
    ASSERT_TRUE(parsed.document.has_value()) << document.name << ": " << parsed.error;
    EXPECT_FALSE(parsed.document->blocks.empty()) << document.name;
    std::vector<std::string> texts;
    for (const MarkupBlock& block : parsed.document->blocks) {
      MaskOptions options;
      for (const ByteSpan& span : block.protected_spans) options.extra_spans.push_back({span.offset, span.length});
      const MaskedText masked = mask_protected(block.text, options);
      texts.push_back(restore_protected(masked.text, masked).text);
    }
    SpliceResult spliced = splice_markup(text, *parsed.document, texts);
    ASSERT_TRUE(spliced.ok()) << document.name;
    const std::string bytes =
        charset.empty() ? spliced.output : encode_html_charset(spliced.output, charset).value_or("");
    EXPECT_TRUE(bytes == document.bytes) << document.name;
  }
}

TEST(MarkupRealDocumentsTest, ARewriteChangesOnlyTheText) {
  std::size_t changed = 0;
  for (const Document& document : real_documents()) {
    std::string charset;
    const std::string text = text_of(document, &charset);
    MarkupParseResult parsed = parse(document.format, text);
    ASSERT_TRUE(parsed.document.has_value()) << document.name;
    const MarkupDocument& before = *parsed.document;
    SpliceResult spliced = splice_markup(text, before, fake_rewrite_all(before, to_chinese));
    ASSERT_TRUE(spliced.ok()) << document.name;
    const std::string& output = spliced.output;
    changed += output != text;
    // The same elements, attributes and comments (HTML) or the same rendered
    // structure (Markdown).
    if (document.format == ArticleFormat::kHtml) {
      EXPECT_EQ(page_structure(output), page_structure(text)) << document.name;
    } else {
      EXPECT_EQ(rendered_elements(output), rendered_elements(text)) << document.name;
    }
    // The same blocks, the bytes between them untouched, their pieces as
    // they were and their words the rewrite's.
    MarkupParseResult reparsed = parse(document.format, output);
    ASSERT_TRUE(reparsed.document.has_value()) << document.name;
    const MarkupDocument& after = *reparsed.document;
    ASSERT_EQ(after.blocks.size(), before.blocks.size()) << document.name;
    EXPECT_EQ(outside_blocks(output, after), outside_blocks(text, before)) << document.name;
    for (std::size_t i = 0; i < before.blocks.size(); ++i) {
      EXPECT_EQ(pieces_of(after.blocks[i]), pieces_of(before.blocks[i])) << document.name << " block " << i;
      EXPECT_EQ(visible_words(after.blocks[i]), visible_answer(before.blocks[i], to_chinese))
          << document.name << " block " << i;
    }
  }
  EXPECT_GE(changed, 40u);
}

}  // namespace
}  // namespace yz
