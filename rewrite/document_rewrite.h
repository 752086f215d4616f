// The article pipeline: one call rewrites a document (plain text, HTML or
// Markdown) with its protected terms, along the options' route, through the
// engine, and returns one report with every figure a front end shows.
//
// Plain text: the protected texts are masked, the article rewritten and the
// texts put back. HTML and Markdown: each text block becomes one line of the
// rewrite, its inline markup masked with the protected terms; the rewritten
// blocks are spliced back into the page and everything else is kept byte for
// byte. A page that cannot be parsed, or whose markup did not survive, fails
// with a message (UTF-8) and never half-rewritten.
//
// Thread-safe as the engine is: calls may run side by side; the back-ends
// must outlive the call.
#ifndef YANZHOU_REWRITE_DOCUMENT_REWRITE_H_
#define YANZHOU_REWRITE_DOCUMENT_REWRITE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/article_format.h"
#include "rewrite/character_count.h"
#include "rewrite/protected_terms.h"
#include "rewrite/rewrite_engine.h"

namespace yz {

struct DocumentRequest {
  std::string article;  // UTF-8
  ArticleFormat format = ArticleFormat::kText;
  // The terms kept as they are and whether the usual suspects (addresses,
  // numbers with units, Latin words) are kept too.
  MaskOptions protect;
};

struct DocumentReport {
  // outcome.result: the whole document, markup included; outcome.stats: the
  // requests, retries, billed characters and the engines used.
  RewriteOutcome outcome;
  // The rewritten words without markup (the result itself for plain text):
  // what the count, the originality and the diff are about.
  std::string text_result;
  // The article's words without markup, to compare text_result with.
  std::string text_article;
  CharacterCount count;                     // of text_result; zero without a result
  double originality = -1;                  // percent; below 0 when there is no result
  std::size_t protected_kept = 0;           // protected texts found as often as in the article
  std::vector<std::string> protected_lost;  // terms that could not be put back
  std::size_t text_blocks = 0;              // HTML and Markdown: blocks rewritten
  // HTML and Markdown: blocks left as written because their new text would
  // have changed the document's structure (their words count as not
  // rewritten).
  std::size_t text_blocks_kept = 0;
};

// About how many characters rewrite_document sends on its first leg, for a
// cost estimate: the whole of a plain text; only the blocks of an HTML or
// Markdown document (see characters_to_send in markup_document.h), none when
// it cannot be read. A document without text to rewrite comes back as it is,
// with nothing sent.
std::size_t characters_to_send(std::string_view article, ArticleFormat format);

// `options.whole_spans` is set here (from the masked text); the rest of the
// options is the caller's.
DocumentReport rewrite_document(const DocumentRequest& request, const std::vector<const TranslationBackend*>& backends,
                                RewriteOptions options, const ProgressCallback& progress = {},
                                const CancelToken& cancel = CancelToken());

}  // namespace yz

#endif  // YANZHOU_REWRITE_DOCUMENT_REWRITE_H_
