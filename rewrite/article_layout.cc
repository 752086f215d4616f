/*
 * Splits an article into lines and measures blanks in bytes over UTF-8, so that only the words of
 * each line are sent and join_article_lines can put the rewritten texts back between the same
 * blanks. blank_length_at and blank_length_before recognize the same blanks from the front and
 * from the back. trim_blanks uses both, and split_article_lines calls trim_blanks once per line.
 */
#include "rewrite/article_layout.h"

namespace yz {
namespace {

// Length of the blank ending at `end` (exclusive), 0 when none.
std::size_t blank_length_before(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  const char last = text[end - 1];
  if (last == ' ' || last == '\t' || last == '\r' || last == '\f' || last == '\v') return 1;
  if (end >= 3 && text.substr(end - 3, 3) == "\xE3\x80\x80") return 3;  // U+3000
  if (end >= 2 && text.substr(end - 2, 2) == "\xC2\xA0") return 2;      // U+00A0
  return 0;
}

}  // namespace

std::size_t blank_length_at(std::string_view text) {
  if (text.empty()) return 0;
  const char first = text[0];
  if (first == ' ' || first == '\t' || first == '\r' || first == '\f' || first == '\v') return 1;
  if (text.substr(0, 3) == "\xE3\x80\x80") return 3;
  if (text.substr(0, 2) == "\xC2\xA0") return 2;
  return 0;
}

std::string_view trim_blanks(std::string_view text, std::string_view* lead, std::string_view* trail) {
  std::size_t first = 0;
  while (std::size_t length = blank_length_at(text.substr(first))) first += length;
  std::size_t end = text.size();
  // The end > first bound keeps the trailing scan out of the leading blanks, so lead and trail
  // never overlap.
  while (end > first) {
    const std::size_t length = blank_length_before(text, end);
    if (length == 0) break;
    end -= length;
  }
  if (lead) *lead = text.substr(0, first);
  if (trail) *trail = text.substr(end);
  return text.substr(first, end - first);
}

std::vector<ArticleLine> split_article_lines(std::string_view article) {
  std::vector<ArticleLine> lines;
  std::size_t start = 0;
  // An empty article gives no lines, and an article ending in "\n" gives no empty last line,
  // because start reaches the size.
  while (start < article.size()) {
    std::size_t newline = article.find('\n', start);
    std::string_view body;
    std::string line_end;
    if (newline == std::string_view::npos) {
      body = article.substr(start);
      start = article.size();
    } else {
      body = article.substr(start, newline - start);
      line_end = "\n";
      // Only a CR right before the LF belongs to the break; a CR anywhere else stays in the body
      // and counts as a blank.
      if (!body.empty() && body.back() == '\r') {
        body.remove_suffix(1);
        line_end = "\r\n";
      }
      start = newline + 1;
    }
    ArticleLine line;
    std::string_view lead, trail;
    std::string_view text = trim_blanks(body, &lead, &trail);
    line.lead = std::string(lead);
    line.text = std::string(text);
    line.trail = text.empty() ? std::string() : std::string(trail);
    // For a blank line such as " \t" the whole body goes to lead and trail stays empty, so join
    // writes those blanks only once.
    if (text.empty()) line.lead = std::string(body);  // a blank line keeps its blanks
    line.line_end = std::move(line_end);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string join_article_lines(const std::vector<ArticleLine>& lines, const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ArticleLine& line = lines[i];
    out += line.lead;
    // Blank lines, and lines past the end of texts, add nothing between their lead and trail.
    if (!line.text.empty() && i < texts.size()) out += texts[i];
    out += line.trail;
    out += line.line_end;
  }
  return out;
}

}  // namespace yz
