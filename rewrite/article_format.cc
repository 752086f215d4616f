#include "rewrite/article_format.h"

#include <cstddef>

namespace yz {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<ArticleFormat> parse_article_format(std::string_view name) {
  for (ArticleFormat format : {ArticleFormat::kText, ArticleFormat::kHtml, ArticleFormat::kMarkdown}) {
    if (equals_ignoring_ascii_case(name, article_format_name(format))) return format;
  }
  return std::nullopt;
}

ArticleFormat article_format_for_file_name(std::string_view file_name) {
  std::size_t slash = file_name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return ArticleFormat::kText;
  std::string_view extension = base.substr(dot + 1);
  if (equals_ignoring_ascii_case(extension, "html") || equals_ignoring_ascii_case(extension, "htm")) {
    return ArticleFormat::kHtml;
  }
  if (equals_ignoring_ascii_case(extension, "md") || equals_ignoring_ascii_case(extension, "markdown")) {
    return ArticleFormat::kMarkdown;
  }
  return ArticleFormat::kText;
}

std::string_view article_format_name(ArticleFormat format) {
  switch (format) {
    case ArticleFormat::kHtml: return "html";
    case ArticleFormat::kMarkdown: return "markdown";
    case ArticleFormat::kText: break;
  }
  return "text";
}

std::string_view article_format_display_name(ArticleFormat format) {
  switch (format) {
    case ArticleFormat::kHtml: return "HTML";
    case ArticleFormat::kMarkdown: return "Markdown";
    case ArticleFormat::kText: break;
  }
  return "纯文本";
}

}  // namespace yz
