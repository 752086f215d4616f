// ArticleLayout: an article taken apart into what the translation service
// keeps and what it loses.
//
// The service trims every line and drops blank lines, so before a rewrite
// the article is split into lines, each with its leading and trailing blanks
// (spaces, tabs, full-width spaces) and its own line break ("\r\n", "\n" or
// none for a last line without one); only the text between the blanks is
// sent. Putting the translated texts back between the same blanks and line
// breaks gives the article's layout exactly.
#ifndef YANZHOU_REWRITE_ARTICLE_LAYOUT_H_
#define YANZHOU_REWRITE_ARTICLE_LAYOUT_H_

#include <string>
#include <string_view>
#include <vector>

namespace yz {

struct ArticleLine {
  std::string lead;      // blanks before the text
  std::string text;      // what is sent; empty for a blank line
  std::string trail;     // blanks after the text
  std::string line_end;  // "\r\n", "\n", or "" for a last line without one
};

// UTF-8 in; the lines joined back (lead + text + trail + line_end) give the
// input byte for byte.
std::vector<ArticleLine> split_article_lines(std::string_view article);

// The lines joined back, each text replaced by texts[i] (texts has one entry
// per line; entries of blank lines are ignored).
std::string join_article_lines(const std::vector<ArticleLine>& lines, const std::vector<std::string>& texts);

// Length in bytes of the blank at the start of text (space, tab, U+3000,
// U+00A0, a stray CR, form feed, vertical tab), 0 when none.
std::size_t blank_length_at(std::string_view text);
// The text without blanks at either end; the blanks go to lead and trail.
std::string_view trim_blanks(std::string_view text, std::string_view* lead = nullptr,
                             std::string_view* trail = nullptr);

}  // namespace yz

#endif  // YANZHOU_REWRITE_ARTICLE_LAYOUT_H_
