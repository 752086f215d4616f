// MarkupDocument: an HTML or Markdown article seen as the text blocks a
// rewrite may change, and the splice that puts rewritten blocks back.
//
// A parser (parse_html_article, parse_markdown_article) finds the blocks; the
// engine sends each block's text, with every protected span masked, and hands
// the restored texts to splice_markup, which replaces each block's source
// range by its new text and leaves every other byte of the source as it was.
//
// Offsets are byte offsets into UTF-8 texts. Values own their data; the
// functions are pure and safe on any thread.
#ifndef YANZHOU_REWRITE_MARKUP_DOCUMENT_H_
#define YANZHOU_REWRITE_MARKUP_DOCUMENT_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/article_format.h"

namespace yz {

// The bytes [offset, offset + length) of some text.
struct ByteSpan {
  std::size_t offset = 0;
  std::size_t length = 0;

  std::size_t end() const { return offset + length; }
  bool operator==(const ByteSpan&) const = default;
};

// A character of a block's text that the source writes otherwise: a
// character reference sent decoded ("&amp;" sent as "&"), a run of
// whitespace sent as one space.
struct EncodedRun {
  ByteSpan text;    // within MarkupBlock::text
  ByteSpan source;  // within the source
  bool operator==(const EncodedRun&) const = default;
};

// One stretch of text to rewrite: a paragraph, a heading, a list item, a
// table cell, a page's title, ... (or the part of one between two nested
// blocks).
struct MarkupBlock {
  // The bytes of the source the new text replaces. Leading and trailing
  // whitespace of the block stays outside it.
  ByteSpan source;
  // What is sent: plain text (HTML's &amp;, &lt;, &gt;, &quot; and &#39;
  // decoded, runs of whitespace as one space) in which each inline piece of markup appears
  // exactly as written in the source (a tag with its attributes, another
  // character reference, a whole code span, "**", "](url)", a Markdown
  // escape, a line break with the next line's prefix, ...). Always has a
  // letter outside the pieces.
  std::string text;
  // The markup pieces within text, ascending and disjoint. Each must reach
  // splice_markup unchanged (the engine masks it before sending and restores
  // it after); its place in the sentence may move.
  std::vector<ByteSpan> protected_spans;
  // Where text and the source differ, ascending, never inside a piece.
  // Between these runs the text is the source byte for byte, so that text
  // a rewrite leaves as it was goes back exactly as it was written.
  std::vector<EncodedRun> encoded;
  // HTML: the quote character around the attribute value the block is (a
  // meta element's content), or 0 for text between tags.
  char attribute_quote = 0;
  // Markdown: the block is a table cell, where a new '|' would end it.
  bool table_cell = false;
};

struct MarkupDocument {
  ArticleFormat format = ArticleFormat::kHtml;
  // In source order; their source ranges are disjoint.
  std::vector<MarkupBlock> blocks;
  // Runs of text the parser found but left as written because their source
  // positions could not be trusted (content an HTML parser moved or
  // invented). Not sent, not counted as rewritten.
  std::size_t skipped_runs = 0;
  // HTML: how the page was read (see HtmlOptions), so that the splice reads
  // its output alike.
  bool html_alt_text = false;
  bool html_head = true;
};

// A parse either gives a document or says, in one sentence for the user,
// why the article is not of the format asked for.
struct MarkupParseResult {
  std::optional<MarkupDocument> document;
  std::string error;  // set when document is empty
};

// A rewritten block whose markup cannot be put back.
struct SpliceFailure {
  std::size_t block_index = 0;
  std::string missing_piece;  // the protected piece not found; empty for other faults
  std::string message;
};

struct SpliceResult {
  // The spliced article; empty unless failures is empty.
  std::string output;
  std::vector<SpliceFailure> failures;
  // The blocks, ascending, written as the source has them although their
  // text changed: the new text, however escaped, would have changed the
  // document's structure there. Their words are not rewritten.
  std::vector<std::size_t> kept_blocks;

  bool ok() const { return failures.empty(); }
};

// A block's text after the rewrite and, when the caller knows it, where each
// of the block's pieces stands in it: piece_offsets[i] is where the piece of
// protected_spans[i] starts (the engine knows, having put each piece back
// where the service left its placeholder). New text may spell a piece too
// (an "&amp;", a "*" or a "</b>" of its own), and only the offsets can tell
// which copy is the piece; without them the splice looks for the pieces.
struct RewrittenBlock {
  std::string text;
  std::optional<std::vector<std::size_t>> piece_offsets;
};

// The source with each block's range replaced by its rewritten text (one per
// block, in the document's order). Every protected piece of a block must be
// in its rewritten text: at its offset when piece_offsets holds it there
// (disjoint copies of every piece), else looked for. While the pieces keep
// their first order, each is an occurrence after the one before it (the
// first, unless new text spells the piece too: then the one a diff with the
// original pairs with it, or the first of copies in a row before that one
// which the diff pairs with none of the original's text, or else, for a
// one-character piece, the one whose neighbours match the original's; and
// when those choices leave a later piece unfound, simply the first after
// the one before); when the service reordered them, each occurrence is
// claimed once, longest pieces first, leftmost first. Looked for, a copy new text spells may be
// taken for the piece, and the piece's own copy written as new text.
//
// What the rewrite left as it was goes back as the source writes it: a block
// whose text came back unchanged is copied byte for byte, and so is each
// stretch of text a changed block still shares with the original (found by a
// bounded diff between the pieces, see text_diff.h), with its whitespace,
// line ends and character references. Only new text is escaped, and only as
// its place needs: in HTML text '&' before a letter, digit or '#', '<'
// before what could open a tag and a digit that would lengthen a numeric
// reference left without its ';'; in an attribute value also its quote; in
// Markdown a backslash before punctuation that could start markup there
// (emphasis, code, links, HTML, entities, a table cell's '|', and at the start
// of a line a heading's '#', a list marker or a quote's '>'), and line breaks
// become spaces. In HTML, whitespace the new text has at either end of the
// block is dropped, as the block's own stays outside it. So rewriting the
// output again with nothing changed gives it back unchanged.
//
// The spliced page is read again (the block finder, and a parse of it and of
// the source: CommonMark's, or the HTML parser's tree; again after each
// fallback, which is rare): where new text, however escaped, would still
// change the structure (a Markdown line that now opens a code fence,
// emphasis markers that now pair otherwise, an HTML comment that a dropped
// word leaves before the page's first element, a block that ends elsewhere
// or holds other pieces), the changed blocks around the change keep their
// source text and are listed in kept_blocks.
//
// A missing piece or a wrong number of texts fails the splice with one
// failure per faulty block, and no output: a page is never half put together.
SpliceResult splice_markup(std::string_view source, const MarkupDocument& document,
                           std::span<const RewrittenBlock> rewritten);
// The same with every block's pieces looked for.
SpliceResult splice_markup(std::string_view source, const MarkupDocument& document,
                           std::span<const std::string> rewritten_texts);

// About how many characters a rewrite of the document sends on its first
// leg: each block's words, a placeholder for each of its pieces and a line
// break. What a cost estimate counts (the rest of the page is never sent).
std::size_t characters_to_send(const MarkupDocument& document);

// The words of a block: its text with every protected piece taken out, for
// the count, the originality score and the diff.
std::string words_of(const MarkupBlock& block);

// The words of a block's rewritten text (its pieces, where splice_markup
// takes them, taken out); std::nullopt when a piece is missing.
std::optional<std::string> rewritten_words_of(const MarkupBlock& block, const RewrittenBlock& rewritten);

}  // namespace yz

#endif  // YANZHOU_REWRITE_MARKUP_DOCUMENT_H_
