// What the HTML and Markdown splice fuzz targets check on any document the
// parser takes:
//   - with every block's text unchanged, the document comes back byte for
//     byte;
//   - with text changed around the pieces (characters dropped, markup-like
//     text inserted: "*", "<b>", "&amp;", "\", "|", "# ", line breaks, ...),
//     the splice succeeds, the output parses to the same number of blocks
//     with the same pieces (and, in Markdown, the escapes of new text), the
//     same bytes between them, and the same structure (elements, or
//     rendered Markdown); told where the pieces stand, as the engine tells
//     it, the blocks read as the new words;
//   - the same with the pieces looked for, but for the pieces' order and
//     the words (new text may spell a piece, and the splice may take that
//     copy for it);
//   - a second pass over the output with nothing changed gives it back.
// The input's first byte chooses where text changes; the rest is the
// document.
#ifndef YANZHOU_FUZZ_MARKUP_FUZZ_SUPPORT_H_
#define YANZHOU_FUZZ_MARKUP_FUZZ_SUPPORT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/markup_document.h"
#include "rewrite/markup_text.h"
#include "tests/rewrite/markup_test_support.h"

namespace yz::markup_fuzz {

// A broken property names its line before the trap, so a finding says
// which one it breaks.
// (clang 14 has no std::source_location; __builtin_LINE is the same thing.)
inline void check(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "markup property broken at markup_fuzz_support.h:%u\n", line);
  __builtin_trap();
}

using Parser = std::function<MarkupParseResult(std::string_view)>;
using Structure = std::function<std::vector<std::string>(const std::string&)>;

// Text a service could write that reads like markup.
constexpr std::string_view kNoise[] = {"*",  "_",    "[",  "]",    "`",   "<b>", "</p>", "&amp;", "&",    "&#x41;",
                                       "\\", "|",    "# ", "- ",   "1. ", "> ",  "\"",   "'",     "\n",   "  ",
                                       "!",  "<!--", "\t", "咱们", "=",   "~~",  "<",    "&copy", "\r\n", "x"};

// True when `reference` ("&#123", "&#x7B") is a numeric character reference
// a browser reads as one, its digits of its kind: the splice writes a digit
// new text puts after it as a reference of its own. "&#U" or "&#xG" is none:
// a browser shows it as it is written.
inline bool is_numeric_reference(std::string_view reference) {
  if (!reference.starts_with("&#")) return false;
  reference.remove_prefix(2);
  const bool hex = !reference.empty() && (reference.front() == 'x' || reference.front() == 'X');
  if (hex) reference.remove_prefix(1);
  return !reference.empty() && std::all_of(reference.begin(), reference.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  });
}

// A rewritten text for the block: pieces as they are; in the text between
// them, every character kept or dropped and noise inserted, as `seed`
// says. `visible` gets what a reader should see of it (pieces as
// markup_test::visible_piece shows them), `placed` where each piece is in
// it. The character right after a named HTML reference left without its ';'
// ("&nbsp"), or after an "&#" that no digits make a reference ("&#U"),
// stays: a letter glued to it reads the same in a browser but makes a
// different piece for the parser.
inline std::string noisy_rewrite(const MarkupBlock& block, std::uint32_t& seed, std::string& visible,
                                 std::vector<std::size_t>& placed) {
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::string out;
  std::size_t at = 0;
  bool glued = false;  // the segment follows an open named reference
  auto text = [&](std::string_view segment) {
    for (std::size_t i = 0; i < segment.size();) {
      std::size_t length = 1;
      while (i + length < segment.size() && (static_cast<unsigned char>(segment[i + length]) & 0xC0) == 0x80) ++length;
      const std::uint32_t roll = i == 0 && glued ? 2 : next() % 16;
      if (roll == 0) {
        const std::string_view noise = kNoise[next() % std::size(kNoise)];
        out += noise;
        visible += noise;
      }
      if (roll != 1) {
        out += segment.substr(i, length);
        visible += segment.substr(i, length);
      }
      i += length;
    }
  };
  for (const ByteSpan& span : block.protected_spans) {
    text(std::string_view(block.text).substr(at, span.offset - at));
    const std::string_view piece = std::string_view(block.text).substr(span.offset, span.length);
    placed.push_back(out.size());
    out += piece;
    visible += markup_test::visible_piece(piece);
    at = span.end();
    const std::size_t amp = piece.rfind('&');
    glued = amp != std::string_view::npos && piece.back() != ';' &&
            piece.find_first_of("<>", amp) == std::string_view::npos && !is_numeric_reference(piece.substr(amp));
  }
  text(std::string_view(block.text).substr(at));
  return out;
}

// Runs of whitespace as one space, none at the ends: how a reader sees text.
inline std::string normal_spaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// True when a block read again after the splice has the pieces of the
// block it replaced, in their order, and besides them only Markdown
// backslash escapes ("\&"): the splice escapes new punctuation that could
// start markup, and the parser reads each such escape as a piece. Pieces
// the rewrite left with no text between them are read as one. What a
// reader sees of the escapes is checked with the words.
inline bool same_pieces_besides_new_escapes(const MarkupBlock& before, const MarkupBlock& after) {
  const std::vector<std::string> original = markup_test::pieces_of(before);
  std::size_t matched = 0;
  for (const std::string& piece : markup_test::pieces_of(after)) {
    std::string_view rest = piece;
    while (!rest.empty()) {
      if (matched < original.size() && rest.starts_with(original[matched])) {
        rest.remove_prefix(original[matched++].size());
      } else if (markup_test::is_markdown_escape(rest.substr(0, 2))) {
        rest.remove_prefix(2);
      } else {
        return false;
      }
    }
  }
  return matched == original.size();
}

// What a reader sees of a block read again after the splice, each of its
// pieces taken apart as same_pieces_besides_new_escapes takes them (a piece
// and a new escape right after it read as one piece, "`\n]`\`", which shows
// the line break and the '`').
inline std::string visible_words_read_again(const MarkupBlock& before, const MarkupBlock& after) {
  const std::vector<std::string> original = markup_test::pieces_of(before);
  std::string words;
  std::size_t matched = 0, at = 0;
  for (const ByteSpan& span : after.protected_spans) {
    words.append(after.text, at, span.offset - at);
    at = span.end();
    std::string_view rest = std::string_view(after.text).substr(span.offset, span.length);
    while (!rest.empty()) {
      std::size_t length = 2;  // a new escape
      if (matched < original.size() && rest.starts_with(original[matched])) length = original[matched++].size();
      words += markup_test::visible_piece(rest.substr(0, length));
      rest.remove_prefix(std::min(length, rest.size()));
    }
  }
  words.append(after.text, at, std::string::npos);
  return words;
}

inline std::vector<std::string> unchanged_texts(const MarkupDocument& document) {
  std::vector<std::string> texts;
  for (const MarkupBlock& block : document.blocks) texts.push_back(block.text);
  return texts;
}

// For reading a finding (YZ_MARKUP_FUZZ_VERBOSE=1): a text with its control
// bytes, backslashes and quotes written as C escapes.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

inline bool verbose() { return std::getenv("YZ_MARKUP_FUZZ_VERBOSE") != nullptr; }

inline void show_block(const MarkupBlock& block, std::string_view words) {
  std::fprintf(stderr, "  text     %s\n  pieces  ", quoted(block.text).c_str());
  for (const ByteSpan& span : block.protected_spans)
    std::fprintf(stderr, " %s", quoted(std::string_view(block.text).substr(span.offset, span.length)).c_str());
  std::fprintf(stderr, "\n  words    %s\n", quoted(words).c_str());
}

// Splices the rewritten blocks and checks the result: it reads again as
// the same blocks, the same bytes between them and the same structure, and
// a second pass with nothing changed gives it back. visible: what a reader
// should see of each block, when the splice was told where the pieces are;
// then each block also holds the same pieces in their order. (Looked for, a
// copy that new text spells may be taken for a piece, so the pieces may
// read in another order and the words differ where it was.)
inline void check_splice(const std::string& source, const MarkupDocument& document,
                         const std::vector<RewrittenBlock>& rewritten, std::vector<std::string>* visible,
                         const Parser& parse, const Structure& structure) {
  const SpliceResult changed = splice_markup(source, document, rewritten);
  if (verbose()) {
    std::fprintf(stderr, "%s\nsource   %s\n", visible ? "pieces given" : "pieces looked for", quoted(source).c_str());
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
      std::fprintf(stderr, "block %zu\n", i);
      show_block(document.blocks[i], visible ? (*visible)[i] : "");
      std::fprintf(stderr, "  new      %s\n", quoted(rewritten[i].text).c_str());
    }
    std::fprintf(stderr, "output   %s\n", quoted(changed.output).c_str());
  }
  check(changed.ok());
  // A block the splice reports kept (its new text would have changed the
  // structure) reads as the original did.
  for (std::size_t kept : changed.kept_blocks) {
    check(kept < document.blocks.size());
    if (visible) (*visible)[kept] = markup_test::visible_words(document.blocks[kept]);
  }
  const std::string& output = changed.output;
  const MarkupParseResult reparsed = parse(output);
  check(reparsed.document.has_value());
  const MarkupDocument& after = *reparsed.document;
  check(after.blocks.size() == document.blocks.size());
  check(markup_test::outside_blocks(output, after) == markup_test::outside_blocks(source, document));
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    const std::string seen = normal_spaces(visible_words_read_again(document.blocks[i], after.blocks[i]));
    if (verbose()) {
      std::fprintf(stderr, "block %zu read again as:\n", i);
      show_block(after.blocks[i], seen);
    }
    if (!visible) continue;
    check(same_pieces_besides_new_escapes(document.blocks[i], after.blocks[i]));
    check(seen == normal_spaces((*visible)[i]));
  }
  check(structure(output) == structure(source));

  // A second pass with nothing changed.
  const SpliceResult again = splice_markup(output, after, unchanged_texts(after));
  check(again.ok() && again.output == output);
}

inline void fuzz_splice(const std::uint8_t* data, std::size_t size, const Parser& parse, const Structure& structure) {
  if (size == 0) return;
  std::uint32_t seed = data[0];
  const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
  const MarkupParseResult parsed = parse(source);
  if (!parsed.document) return;
  const MarkupDocument& document = *parsed.document;

  // Nothing changed: the document itself.
  const SpliceResult same = splice_markup(source, document, unchanged_texts(document));
  check(same.ok() && same.output == source);

  // Text changed around the pieces, which stand where the rewrite put them.
  std::vector<RewrittenBlock> rewritten;
  std::vector<std::string> visible(document.blocks.size());
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    std::vector<std::size_t> placed;
    std::string text = noisy_rewrite(document.blocks[i], seed, visible[i], placed);
    // A block rewritten to no words ("<li>一</li>" with its one character
    // dropped, or left with ">") is no block when the page is read again,
    // so the blocks would not pair up: such a block keeps its text.
    if (!markup_internal::has_words(visible[i])) {
      text = document.blocks[i].text;
      visible[i] = markup_test::visible_words(document.blocks[i]);
      placed.clear();
      for (const ByteSpan& span : document.blocks[i].protected_spans) placed.push_back(span.offset);
    }
    rewritten.push_back({std::move(text), std::move(placed)});
  }
  check_splice(source, document, rewritten, &visible, parse, structure);

  // The same texts with the pieces looked for, as after a service that
  // repeated a placeholder.
  for (RewrittenBlock& block : rewritten) block.piece_offsets.reset();
  check_splice(source, document, rewritten, nullptr, parse, structure);
}

}  // namespace yz::markup_fuzz

#endif  // YANZHOU_FUZZ_MARKUP_FUZZ_SUPPORT_H_
