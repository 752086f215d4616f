#include "rewrite/markup_document.h"

#include <algorithm>
#include <numeric>

namespace yz {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Where each protected piece of block landed in rewritten, in the order of
// block.protected_spans; std::nullopt for a piece not found.
std::vector<std::optional<ByteSpan>> locate_pieces(const MarkupBlock& block, std::string_view rewritten) {
  const std::size_t count = block.protected_spans.size();
  auto piece_of = [&](std::size_t index) {
    const ByteSpan span = block.protected_spans[index];
    return std::string_view(block.text).substr(span.offset, span.length);
  };
  // The service mostly keeps the pieces in their order: then each piece is
  // the first occurrence after the one before it, which no text or piece
  // earlier in the sentence can shadow.
  {
    std::vector<std::optional<ByteSpan>> found(count);
    std::size_t from = 0;
    bool all = true;
    for (std::size_t index = 0; index < count && all; ++index) {
      std::string_view piece = piece_of(index);
      std::size_t at = rewritten.find(piece, from);
      all = at != std::string_view::npos;
      if (all) {
        found[index] = ByteSpan{at, piece.size()};
        from = at + piece.size();
      }
    }
    if (all) return found;
  }
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Longest first, so that "**" is claimed before a "*" could take half of it.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return block.protected_spans[a].length > block.protected_spans[b].length;
  });
  std::vector<char> claimed(rewritten.size(), 0);
  std::vector<std::optional<ByteSpan>> found(count);
  for (std::size_t index : order) {
    std::string_view piece = piece_of(index);
    if (piece.empty()) {
      found[index] = ByteSpan{0, 0};
      continue;
    }
    for (std::size_t at = rewritten.find(piece); at != std::string_view::npos; at = rewritten.find(piece, at + 1)) {
      if (std::none_of(claimed.begin() + at, claimed.begin() + at + piece.size(), [](char c) { return c; })) {
        std::fill(claimed.begin() + at, claimed.begin() + at + piece.size(), 1);
        found[index] = ByteSpan{at, piece.size()};
        break;
      }
    }
  }
  return found;
}

void append_html_text(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Quotes too, so that new text is safe inside a quoted attribute (an
      // image's alt text) as well as between tags.
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// New text in Markdown: punctuation that could open or close markup gets a
// backslash (CommonMark allows one before any ASCII punctuation), and a line
// break becomes a space, since a new line without its container's prefix could
// end a list item or a quote.
void append_markdown_text(std::string_view text, bool at_line_start, std::string& out) {
  if (at_line_start) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    if (!text.empty() && std::string_view("#-+=>").find(text.front()) != std::string_view::npos) {
      out += '\\';
      out += text.front();
      text.remove_prefix(1);
    } else {
      std::size_t digits = 0;
      while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
      if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')')) {
        out.append(text.substr(0, digits));
        out += '\\';
        out += text[digits];
        text.remove_prefix(digits + 1);
      }
    }
  }
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    if (std::string_view("\\`*_[]<>|~&").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

std::string excerpt(std::string_view piece) {
  constexpr std::size_t kLimit = 60;
  if (piece.size() <= kLimit) return std::string(piece);
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) --cut;
  return std::string(piece.substr(0, cut)) + "...";
}

}  // namespace

SpliceResult splice_markup(std::string_view source, const MarkupDocument& document,
                           std::span<const std::string> rewritten_texts) {
  SpliceResult result;
  if (rewritten_texts.size() != document.blocks.size()) {
    result.failures.push_back({0, "",
                               "expected " + std::to_string(document.blocks.size()) +
                                   " rewritten blocks, got " + std::to_string(rewritten_texts.size())});
    return result;
  }
  const bool markdown = document.format == ArticleFormat::kMarkdown;
  std::string out;
  out.reserve(source.size() + source.size() / 4);
  std::size_t copied_to = 0;
  for (std::size_t b = 0; b < document.blocks.size(); ++b) {
    const MarkupBlock& block = document.blocks[b];
    std::string_view rewritten = rewritten_texts[b];
    if (block.source.offset < copied_to || block.source.end() > source.size()) {
      result.failures.push_back({b, "", "block " + std::to_string(b + 1) + " lies outside the article"});
      continue;
    }
    std::vector<std::optional<ByteSpan>> found = locate_pieces(block, rewritten);
    bool complete = true;
    for (std::size_t p = 0; p < found.size(); ++p) {
      if (found[p]) continue;
      complete = false;
      std::string piece = excerpt(std::string_view(block.text).substr(block.protected_spans[p].offset,
                                                                        block.protected_spans[p].length));
      result.failures.push_back(
          {b, piece, "the rewritten text of block " + std::to_string(b + 1) + " lost the markup " + piece});
    }
    if (!complete || !result.failures.empty()) continue;

    out.append(source.substr(copied_to, block.source.offset - copied_to));
    std::vector<ByteSpan> pieces;
    for (const auto& span : found) {
      if (span->length > 0) pieces.push_back(*span);
    }
    std::sort(pieces.begin(), pieces.end(), [](ByteSpan a, ByteSpan b) { return a.offset < b.offset; });
    std::size_t at = 0;
    bool line_start = true;
    auto append_new_text = [&](std::string_view text, bool last) {
      if (markdown) {
        if (last) {
          while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
        }
        append_markdown_text(text, line_start, out);
      } else {
        append_html_text(text, out);
      }
    };
    for (ByteSpan piece : pieces) {
      append_new_text(rewritten.substr(at, piece.offset - at), false);
      std::string_view raw = rewritten.substr(piece.offset, piece.length);
      out.append(raw);
      // New text starts a line when the piece ends in a line break and the
      // next line's container prefix.
      std::size_t newline = raw.rfind('\n');
      line_start = newline != std::string_view::npos &&
                   raw.find_first_not_of(" \t>", newline + 1) == std::string_view::npos;
      at = piece.end();
    }
    append_new_text(rewritten.substr(at), true);
    copied_to = block.source.end();
  }
  if (!result.failures.empty()) return result;
  out.append(source.substr(copied_to));
  result.output = std::move(out);
  return result;
}

std::string words_of(const MarkupBlock& block) {
  std::string words;
  std::size_t at = 0;
  for (ByteSpan span : block.protected_spans) {
    words.append(block.text, at, span.offset - at);
    at = span.end();
  }
  words.append(block.text, at, std::string::npos);
  return words;
}

std::optional<std::string> rewritten_words_of(const MarkupBlock& block, std::string_view rewritten) {
  std::vector<std::optional<ByteSpan>> found = locate_pieces(block, rewritten);
  std::vector<ByteSpan> pieces;
  for (const auto& span : found) {
    if (!span) return std::nullopt;
    if (span->length > 0) pieces.push_back(*span);
  }
  std::sort(pieces.begin(), pieces.end(), [](ByteSpan a, ByteSpan b) { return a.offset < b.offset; });
  std::string words;
  std::size_t at = 0;
  for (ByteSpan piece : pieces) {
    words.append(rewritten.substr(at, piece.offset - at));
    at = piece.end();
  }
  words.append(rewritten.substr(at));
  return words;
}

}  // namespace yz
