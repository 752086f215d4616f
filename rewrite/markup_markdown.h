// parse_markdown_article: the text blocks of a Markdown article, its block
// structure found by cmark (CommonMark) and located by cmark's source
// positions.
//
// Paragraphs, headings (their text, not the "#" markers or the setext
// underline), list items' paragraphs and the cells of GFM-style pipe tables
// ("| a | b |" lines under a "| --- | --- |" row; the core CommonMark parser
// has no tables) are blocks. Front matter ("---" ... "---" or "..." at the
// top), code blocks, HTML blocks and link reference definitions are kept as
// written. Inside a block, these are protected pieces: code spans, whole
// images, a link's "[" and its "](target)" or "][label]", emphasis and
// strikethrough markers, inline HTML and autolinks, entity references, and a
// line break together with the next line's prefix ("> ", indentation), so a
// block's text may span lines without losing its container, and backslash
// escapes ("\*"). Protecting every piece of punctuation that has a meaning
// leaves no text that reads like a piece, so the splice cannot mistake one
// for the other.
//
// Pure; safe on any thread.
#ifndef YANZHOU_REWRITE_MARKUP_MARKDOWN_H_
#define YANZHOU_REWRITE_MARKUP_MARKDOWN_H_

#include <optional>
#include <string_view>

#include "rewrite/markup_document.h"

namespace yz {

// The document (format kMarkdown) of a UTF-8 source, or an error when the
// source is not UTF-8 or looks like an HTML page rather than Markdown: it
// starts with <!DOCTYPE or <html>. (Any other text is valid Markdown, one
// that opens with an HTML block or holds nothing else included.)
MarkupParseResult parse_markdown_article(std::string_view source);

// Where `after` first reads as a different structure from `before` (other
// blocks or containers, other emphasis, links, code or HTML; the words in
// text are not compared): the source range in `after` of the lines of the
// innermost block around the first node that differs, or std::nullopt when
// both read alike. Front matter is left out, as the parser leaves it.
// Costs a CommonMark parse of each text.
std::optional<ByteSpan> markdown_structure_change(std::string_view before, std::string_view after);

}  // namespace yz

#endif  // YANZHOU_REWRITE_MARKUP_MARKDOWN_H_
