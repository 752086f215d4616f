#include "window/history_title.h"

#include <optional>

#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"

namespace yz {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The first non-blank line, trimmed.
std::string_view first_plain_line(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    if (!line.empty()) return line;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool looks_like_markdown(std::string_view line) {
  for (std::string_view mark : {"---", "#", ">", "```", "~~~", "|", "- ", "* ", "+ ", "![", "["}) {
    if (starts_with(line, mark)) return true;
  }
  return false;
}

// The first line of words of the document's first block that has any: the
// block's text up to its first line break, its markup pieces left out.
std::optional<std::string> first_block_line(const MarkupParseResult& parsed) {
  if (!parsed.document) return std::nullopt;
  for (const MarkupBlock& block : parsed.document->blocks) {
    std::string line;
    std::size_t at = 0;
    bool ended = false;
    auto take = [&](std::string_view words) {
      const std::size_t end = words.find('\n');
      line.append(words.substr(0, end));
      if (end != std::string_view::npos) ended = true;
    };
    for (const ByteSpan& piece : block.protected_spans) {
      if (ended || piece.offset > block.text.size()) break;
      take(std::string_view(block.text).substr(at, piece.offset - at));
      // A piece with a line break in it (the next line's prefix) ends the line.
      if (!ended && block.text.substr(piece.offset, piece.length).find('\n') != std::string::npos) ended = true;
      at = piece.end();
    }
    if (!ended && at < block.text.size()) take(std::string_view(block.text).substr(at));
    const std::string_view words = trimmed(line);
    if (!words.empty()) return std::string(words);
  }
  return std::nullopt;
}

}  // namespace

std::string history_title(std::string_view article) {
  const std::string_view first = first_plain_line(article);
  std::optional<std::string> title;
  if (starts_with(first, "<")) {
    // The body's first words, not the page title a rewrite also changes.
    HtmlOptions body_only;
    body_only.rewrite_head = false;
    title = first_block_line(parse_html_article(article, body_only));
  } else if (looks_like_markdown(first)) {
    title = first_block_line(parse_markdown_article(article));
  }
  return title ? *title : std::string(first);
}

}  // namespace yz
