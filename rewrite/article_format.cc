/*
 * Converts article formats to and from their option names, the names shown to the user, and file
 * name extensions. parse_article_format loops over the three formats and compares the given name
 * with each one's article_format_name, ignoring ASCII case, so the spellings live only in the name
 * switch.
 */
#include "rewrite/article_format.h"

#include <cstddef>

#include "text/ascii.h"

namespace yz {

std::optional<ArticleFormat> parse_article_format(std::string_view name) {
  // This list has to hold every format: one left out would still have a name but could never be
  // parsed back.
  for (ArticleFormat format : {ArticleFormat::kText, ArticleFormat::kHtml, ArticleFormat::kMarkdown}) {
    if (equal_ignoring_ascii_case(name, article_format_name(format))) return format;
  }
  return std::nullopt;
}

ArticleFormat article_format_for_file_name(std::string_view file_name) {
  std::size_t slash = file_name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  // The dot is looked for in the base name only, so "a.b/readme" is text. "notes." has an empty
  // extension, which matches nothing and gives text. ".md" has extension "md" and gives Markdown.
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return ArticleFormat::kText;
  std::string_view extension = base.substr(dot + 1);
  if (equal_ignoring_ascii_case(extension, "html") || equal_ignoring_ascii_case(extension, "htm")) {
    return ArticleFormat::kHtml;
  }
  if (equal_ignoring_ascii_case(extension, "md") || equal_ignoring_ascii_case(extension, "markdown")) {
    return ArticleFormat::kMarkdown;
  }
  return ArticleFormat::kText;
}

std::string_view article_format_name(ArticleFormat format) {
  switch (format) {
    case ArticleFormat::kHtml:
      return "html";
    case ArticleFormat::kMarkdown:
      return "markdown";
    case ArticleFormat::kText:
      // kText leaves the switch and reaches the "text" return below, as does any value outside the
      // enum.
      break;
  }
  return "text";
}

std::string_view article_format_display_name(ArticleFormat format) {
  switch (format) {
    case ArticleFormat::kHtml:
      return "HTML";
    case ArticleFormat::kMarkdown:
      return "Markdown";
    case ArticleFormat::kText:
      break;
  }
  return "纯文本";
}

}  // namespace yz
