/*
 * Rewrites one article of a given format through the backends. Plain text is masked, rewritten
 * whole and restored. HTML and Markdown are parsed into blocks; each block is masked, and the
 * blocks are joined as the lines of one rewrite, then split back, restored one by one and spliced
 * into the markup. rewrite_document picks the path and, on success, computes the count and the
 * originality from the words-only texts each path leaves in text_article and text_result.
 */
#include "rewrite/document_rewrite.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"
#include "rewrite/originality.h"

namespace yz {
namespace {

// Each placeholder in the masked text becomes a [begin, end) span, passed to rewrite_article as
// options.whole_spans.
std::vector<WholeSpan> whole_spans_of(std::string_view text) {
  std::vector<WholeSpan> spans;
  for (const ProtectedSpan& span : find_placeholders(text)) {
    spans.emplace_back(span.offset, span.offset + span.length);
  }
  return spans;
}

// A failure of the program's own, with what to do about it; `refused` when
// the article cannot be read as its type (nothing was sent).
RewriteOutcome failed_here(std::string message, std::string advice, bool refused) {
  RewriteOutcome outcome;
  outcome.failure = RewriteFailure{BackendReply::kLocalFailure, std::move(message), std::move(advice), 0, refused};
  return outcome;
}

void rewrite_text(const DocumentRequest& request, const std::vector<const TranslationBackend*>& backends,
                  RewriteOptions& options, const ProgressCallback& progress, const CancelToken& cancel,
                  DocumentReport& report) {
  const MaskedText masked = mask_protected(request.article, request.protect);
  options.whole_spans = whole_spans_of(masked.text);
  report.outcome = rewrite_article(masked.text, backends, options, progress, cancel);
  if (!report.outcome.ok) return;
  // Restoring runs only on success. On failure text_result stays empty, and rewrite_document then
  // computes no count.
  RestoreOutcome restored = restore_protected(report.outcome.result, masked);
  report.outcome.result = std::move(restored.text);
  report.protected_kept = restored.kept;
  report.protected_lost = std::move(restored.lost);
  report.text_result = report.outcome.result;
  report.text_article = request.article;
}

// Where restoring put each markup piece of a block back: the piece lies in
// a masked occurrence (alone, or with a term around it), and the occurrence
// where the service left its placeholder. std::nullopt when a placeholder
// came back other than once: then the splice looks for the pieces.
std::optional<std::vector<std::size_t>> piece_offsets(const MarkupBlock& block, const MaskedText& masked,
                                                      const RestoreOutcome& restored) {
  std::vector<std::size_t> offsets;
  for (const ByteSpan& span : block.protected_spans) {
    // An empty piece takes offset 0 without any lookup.
    if (span.length == 0) {
      offsets.push_back(0);
      continue;
    }
    // The occurrences are in the order of the text, and disjoint.
    const auto after =
        std::upper_bound(masked.occurrences.begin(), masked.occurrences.end(), span.offset,
                         [](std::size_t offset, const MaskedOccurrence& o) { return offset < o.article_offset; });
    if (after == masked.occurrences.begin()) return std::nullopt;
    const MaskedOccurrence& occurrence = *(after - 1);
    const std::size_t index = static_cast<std::size_t>(after - masked.occurrences.begin()) - 1;
    // The piece has to end within that occurrence's original bytes, and the occurrence has to have
    // been put back; otherwise the block gets no offsets.
    if (span.end() > occurrence.article_offset + occurrence.original.size() || index >= restored.restored_at.size() ||
        restored.restored_at[index] == RestoreOutcome::kNotRestored) {
      return std::nullopt;
    }
    // The piece keeps its distance from the start of its occurrence: restored at 40, occurrence at
    // 5 and piece at 12 give 40 + 7 = 47.
    offsets.push_back(restored.restored_at[index] + (span.offset - occurrence.article_offset));
  }
  return offsets;
}

void rewrite_markup(const DocumentRequest& request, const std::vector<const TranslationBackend*>& backends,
                    RewriteOptions& options, const ProgressCallback& progress, const CancelToken& cancel,
                    DocumentReport& report) {
  // Any format other than kHtml that reaches this point is parsed as Markdown.
  MarkupParseResult parsed = request.format == ArticleFormat::kHtml ? parse_html_article(request.article)
                                                                    : parse_markdown_article(request.article);
  if (!parsed.document) {
    report.outcome =
        failed_here(std::move(parsed.error),
                    "选择与文章相符的格式（文本、HTML 或 Markdown）；标记无法读取时，可按纯文本改写。", true);
    return;
  }
  const MarkupDocument& document = *parsed.document;
  std::vector<MaskedText> blocks;
  std::string lines;
  for (const MarkupBlock& block : document.blocks) {
    // The block's markup pieces are added as extra spans, so they are masked together with the
    // request's own protected spans.
    MaskOptions block_options = request.protect;
    for (const ByteSpan& span : block.protected_spans) {
      block_options.extra_spans.push_back({span.offset, span.length});
    }
    MaskedText masked = mask_protected(block.text, block_options);
    // A block is one line of the rewrite; a line break left in its text
    // would make it two.
    for (char& c : masked.text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    // Blocks are joined with "\n", so line i of the result belongs to block i.
    if (!lines.empty()) lines += '\n';
    lines += masked.text;
    blocks.push_back(std::move(masked));
  }
  report.text_blocks = document.blocks.size();
  if (blocks.empty()) {
    // Only code and markup: nothing is sent, and the document is its own
    // result.
    report.outcome.ok = true;
    report.outcome.result = request.article;
    return;
  }
  options.whole_spans = whole_spans_of(lines);
  report.outcome = rewrite_article(lines, backends, options, progress, cancel);
  if (!report.outcome.ok) return;

  std::vector<RewrittenBlock> texts;
  std::string_view rest = report.outcome.result;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // On the last line find gives npos, and the min clamps it to the end. If the result has fewer
    // lines than there are blocks, the later blocks restore from an empty view.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    RestoreOutcome restored = restore_protected(rest.substr(0, end), blocks[i]);
    rest.remove_prefix(std::min(rest.size(), end + 1));
    report.protected_kept += restored.kept;
    for (std::string& lost : restored.lost) report.protected_lost.push_back(std::move(lost));
    std::optional<std::vector<std::size_t>> offsets = piece_offsets(document.blocks[i], blocks[i], restored);
    texts.push_back({std::move(restored.text), std::move(offsets)});
  }
  SpliceResult spliced = splice_markup(request.article, document, texts);
  if (!spliced.ok()) {
    // Only the first splice failure is reported. The statistics of the finished rewrite are copied
    // over the new failure, so they survive it.
    const std::string reason = spliced.failures.front().message;
    RewriteStats stats = report.outcome.stats;
    report.outcome = failed_here("改写后的标记不完整，未输出：" + reason,
                                 "再改写一次，或换一种改写强度或引擎；也可按纯文本改写。", false);
    report.outcome.stats = stats;
    return;
  }
  std::string words_before, words_after;
  report.text_blocks_kept = spliced.kept_blocks.size();
  // k walks kept_blocks alongside i, which only matches when its indices come in rising order. A
  // kept block adds its original words; any other block adds its rewritten words, or its restored
  // text when those cannot be found.
  for (std::size_t i = 0, k = 0; i < document.blocks.size(); ++i) {
    words_before += words_of(document.blocks[i]) + "\n";
    const bool kept = k < spliced.kept_blocks.size() && spliced.kept_blocks[k] == i;
    k += kept;
    words_after += (kept ? words_of(document.blocks[i])
                         : rewritten_words_of(document.blocks[i], texts[i]).value_or(texts[i].text)) +
                   "\n";
  }
  report.outcome.result = std::move(spliced.output);
  report.text_result = std::move(words_after);
  report.text_article = std::move(words_before);
}

}  // namespace

std::size_t characters_to_send(std::string_view article, ArticleFormat format) {
  if (format == ArticleFormat::kText) {
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "中a" is 4 bytes but 2
    // characters.
    return static_cast<std::size_t>(std::count_if(
        article.begin(), article.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  }
  const MarkupParseResult parsed =
      format == ArticleFormat::kHtml ? parse_html_article(article) : parse_markdown_article(article);
  // An article that cannot be parsed counts 0, in line with rewrite_markup refusing it and sending
  // nothing.
  return parsed.document ? characters_to_send(*parsed.document) : 0;
}

DocumentReport rewrite_document(const DocumentRequest& request, const std::vector<const TranslationBackend*>& backends,
                                RewriteOptions options, const ProgressCallback& progress, const CancelToken& cancel) {
  DocumentReport report;
  if (request.format == ArticleFormat::kText) {
    rewrite_text(request, backends, options, progress, cancel, report);
  } else {
    rewrite_markup(request, backends, options, progress, cancel, report);
  }
  // The count and the originality come from the words-only texts, never from the marked-up output.
  if (report.outcome.ok) {
    report.count = count_for_label(report.text_result);
    report.originality = originality_percent(report.text_article, report.text_result);
  }
  return report;
}

}  // namespace yz
