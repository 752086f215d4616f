// The article format: its names, and the default a file's name suggests.
#include "rewrite/article_format.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace yz {
namespace {

// Parsing takes the three names in any letter case and nothing else: no abbreviations like "md" or
// "htm", no empty string, no trailing space.
TEST(ArticleFormatTest, ParsesItsNamesAndNothingElse) {
  const struct {
    std::string_view name;
    std::optional<ArticleFormat> format;
  } cases[] = {
      {"text", ArticleFormat::kText},
      {"html", ArticleFormat::kHtml},
      {"markdown", ArticleFormat::kMarkdown},
      {"HTML", ArticleFormat::kHtml},
      {"Markdown", ArticleFormat::kMarkdown},
      {"md", std::nullopt},
      {"htm", std::nullopt},
      {"", std::nullopt},
      {"html ", std::nullopt},
      {"plain", std::nullopt},
  };
  // Streaming the name makes a failure say which case broke.
  for (const auto& c : cases) EXPECT_EQ(parse_article_format(c.name), c.format) << c.name;
  // Each format's name parses back to the same format.
  for (ArticleFormat format : {ArticleFormat::kText, ArticleFormat::kHtml, ArticleFormat::kMarkdown}) {
    EXPECT_EQ(parse_article_format(article_format_name(format)), format);
  }
  // Display names are separate from parse names; the text format's is a Chinese label.
  EXPECT_EQ(article_format_display_name(ArticleFormat::kText), "纯文本");
  EXPECT_EQ(article_format_display_name(ArticleFormat::kMarkdown), "Markdown");
}

// Only the last extension of the last path part counts, in any case; "htm" counts here though it
// is no parse name, and no extension or an unknown one gives text.
TEST(ArticleFormatTest, TakesTheDefaultFromTheFileNamesExtension) {
  const struct {
    std::string_view file_name;
    ArticleFormat format;
  } cases[] = {
      {"page.html", ArticleFormat::kHtml},
      {"PAGE.HTM", ArticleFormat::kHtml},
      {"/tmp/文章.md", ArticleFormat::kMarkdown},
      {"notes.Markdown", ArticleFormat::kMarkdown},
      {"article.txt", ArticleFormat::kText},
      {"article", ArticleFormat::kText},
      {"", ArticleFormat::kText},
      {"archive.html.txt", ArticleFormat::kText},
      {"site.html/article", ArticleFormat::kText},
      {"C:\\docs.md\\readme", ArticleFormat::kText},
      {".md", ArticleFormat::kMarkdown},
      {"page.xhtml", ArticleFormat::kText},
  };
  // Streaming the file name makes a failure say which case broke.
  for (const auto& c : cases) EXPECT_EQ(article_format_for_file_name(c.file_name), c.format) << c.file_name;
}

}  // namespace
}  // namespace yz
