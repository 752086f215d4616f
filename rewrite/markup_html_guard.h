// check_html_guard: a quick look at an HTML page, before the HTML5 parser
// builds its tree, for what would make the parser's work grow faster than the
// page itself. The parser (gumbo) walks its stack of open elements for most
// tags, compares each attribute of a tag with the ones before it, re-opens
// every formatting element a misnested end tag closed (one new element each
// time), and frees its tree by recursion. A page is refused when
//   - its elements nest deeper than kMaxHtmlDepth,
//   - a tag has more than kMaxHtmlAttributes attributes, or
//   - the formatting elements the parser would re-open add up to more than
//     twice the page's start tags (plus a margin): the pattern that makes a
//     small page a huge tree.
//
// The check tokenizes the page (tags, attributes, comments, raw text of
// script, style, textarea, ...) and follows the tree-building rules far enough
// to keep a stack of open elements: end tags close what they match within
// their scope, elements whose end tag may be left out (p, li, dd, td, tr,
// option, ...) close as the next of their kind or a block opens, formatting
// elements closed by another end tag wait in a list to be re-opened, with the
// parser's limit of three alike. Where a rule is not followed exactly it keeps
// elements open rather than closing them, so it counts at least the depth the
// parser builds for the usual misnestings; no page it passes makes the parser
// nest much deeper than kMaxHtmlDepth.
//
// Time linear in the page (each start tag costs O(1) plus the parser's own
// look-ups in a list bounded by the depth); no recursion. Pure; safe on any
// thread.
#ifndef YANZHOU_REWRITE_MARKUP_HTML_GUARD_H_
#define YANZHOU_REWRITE_MARKUP_HTML_GUARD_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace yz {

// Browsers stop nesting at about this depth too; real pages stay far below.
inline constexpr std::size_t kMaxHtmlDepth = 512;
// Real tags have a few dozen at most.
inline constexpr std::size_t kMaxHtmlAttributes = 256;

struct HtmlGuardResult {
  bool ok = true;
  // When !ok: one sentence for the user (Chinese) naming what is too much.
  std::string message;
  // The most elements the check saw open at once.
  std::size_t depth = 0;
};

HtmlGuardResult check_html_guard(std::string_view source);

}  // namespace yz

#endif  // YANZHOU_REWRITE_MARKUP_HTML_GUARD_H_
