// ArticleFormat: what kind of text an article is, so that the rewrite keeps
// its markup. Plain text is rewritten whole; HTML and Markdown have only the
// text of their blocks rewritten.
//
// Pure functions of their arguments; safe on any thread.
#ifndef YANZHOU_REWRITE_ARTICLE_FORMAT_H_
#define YANZHOU_REWRITE_ARTICLE_FORMAT_H_

#include <optional>
#include <string_view>

namespace yz {

enum class ArticleFormat { kText, kHtml, kMarkdown };

// "text", "html" or "markdown", ASCII case ignored (as a command line option
// or a request's "type" field gives it); anything else is std::nullopt.
std::optional<ArticleFormat> parse_article_format(std::string_view name);

// The format a file's name suggests: .html and .htm are HTML, .md and
// .markdown are Markdown (ASCII case ignored), anything else is text. Only the
// part after the last '/' or '\' counts, so a dot in a folder name does not.
ArticleFormat article_format_for_file_name(std::string_view file_name);

// The name parse_article_format accepts: "text", "html", "markdown".
std::string_view article_format_name(ArticleFormat format);

// The name shown to the user (UTF-8): "纯文本", "HTML", "Markdown".
std::string_view article_format_display_name(ArticleFormat format);

}  // namespace yz

#endif  // YANZHOU_REWRITE_ARTICLE_FORMAT_H_
