// parse_html_article: the text blocks of an HTML page or fragment, found by an
// HTML5 parser (gumbo) and located by its source positions.
//
// The text of each block element (p, h1-h6, li, td, th, blockquote,
// figcaption, a div with text, ...) is a block; a block element nested in
// another splits the outer one's text into separate blocks around it. Inline
// elements inside the text (a, strong, b, em, i, span, br, img, ...) are
// protected pieces: their tags come back exactly as written. The whole of
// code, kbd, samp, script, style, textarea and similar inline elements is one
// protected piece; pre, comments between blocks and attribute values (but an
// image's alt text, when HtmlOptions asks) are never part of a block. The
// page's title and the content of its description and keywords meta
// elements are blocks of their own unless HtmlOptions says to leave the head
// alone. &amp;, &lt;, &gt;, &quot; and &#39; are sent decoded; other
// character references are protected pieces, and so are what the parser
// drops from the text (tags it ignores, NUL bytes). Runs of whitespace in a block's text are sent as one
// space (as a browser shows them); the block's encoded runs say where, so the
// splice writes back what the rewrite left as it was.
//
// Before the parser sees it, a page is checked (markup_html_guard.h): one
// that nests too deep or would make the parser's work grow faster than the
// page is refused with a message in Chinese. Parsing and finding the blocks
// then take time and memory linear in the page, without recursion.
//
// Pure; safe on any thread.
#ifndef YANZHOU_REWRITE_MARKUP_HTML_H_
#define YANZHOU_REWRITE_MARKUP_HTML_H_

#include <optional>
#include <span>
#include <string_view>

#include "rewrite/markup_document.h"

namespace yz {

struct HtmlOptions {
  // Send the alt text of images (a quoted alt value) with the sentence the
  // image stands in, the rest of the tag protected around it. Off: every
  // attribute stays as written.
  bool rewrite_alt_text = false;
  // Rewrite the page's <title> and the quoted content of its
  // <meta name="description"> and <meta name="keywords"> with the page. Off:
  // they stay as written.
  bool rewrite_head = true;
};

// The document (format kHtml) of a UTF-8 source, or an error when the source
// is not UTF-8, has no HTML tag at all (plain text given as HTML), or is
// refused by check_html_guard.
MarkupParseResult parse_html_article(std::string_view source, const HtmlOptions& options = {});

// Where `after` first makes the parser build another tree than `before`
// does: another doctype, or another element, attribute name or comment, or
// one in another place, in document order. The tags and comments written in
// a block (before_blocks[i] in `before`, after_blocks[i] in `after`) may
// move within it: a rewrite may reorder a sentence's inline markup. A range
// of `after` around the first difference; std::nullopt when the trees are
// alike. For a splice to check its output: both texts are pages the guard
// passes.
std::optional<ByteSpan> html_structure_change(std::string_view before, std::span<const ByteSpan> before_blocks,
                                              std::string_view after, std::span<const ByteSpan> after_blocks);

}  // namespace yz

#endif  // YANZHOU_REWRITE_MARKUP_HTML_H_
