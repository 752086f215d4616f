/*
 * Runs one rewrite request. It builds a RewriteJob from the settings and the stored user
 * preferences, masks protected terms, and sends either the plain article or one line per
 * HTML/Markdown text block through rewrite_article. It then restores the masked terms and records
 * the outcome in history. mutex_ guards the shared client and the lazily created history store;
 * run takes it only to read the AppID.
 */
#include "app/rewrite_service.h"

#include <ctime>

#include "app/protected_terms_file.h"
#include "app/ui_text.h"
#include "app/user_settings.h"
#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"
#include "rewrite/originality.h"
#include "rewrite/protected_terms.h"
#include "rewrite/route.h"
#include "text/code_page.h"

namespace yz {
namespace {

// Joins route codes with commas: {"a","b"} gives "a,b", and an empty route gives "".
std::string joined(const std::vector<std::string>& route) {
  std::string text;
  for (const std::string& code : route) {
    if (!text.empty()) text += ',';
    text += code;
  }
  return text;
}

}  // namespace

RewriteService::RewriteService(const Settings& settings, std::shared_ptr<TranslateClient> client)
    : settings_(settings), client_(std::move(client)) {}

RewriteJob RewriteService::current_job() const {
  // Reloads the user settings from disk on every call.
  return job_for(load_user_settings(settings_.config_dir).settings);
}

RewriteJob RewriteService::job_for(const UserSettings& user) const {
  // Held because make_rewrite_job reads the shared client.
  std::lock_guard lock(mutex_);
  return make_rewrite_job(settings_, user, *client_);
}

namespace {

// Turns each placeholder's offset and length into begin and end offsets. Offset 4 with length 3
// gives (4, 7).
std::vector<WholeSpan> whole_spans_of(std::string_view text) {
  std::vector<WholeSpan> spans;
  for (const ProtectedSpan& span : find_placeholders(text)) {
    spans.emplace_back(span.offset, span.offset + span.length);
  }
  return spans;
}

RewriteOutcome failed_before_sending(std::string message) {
  RewriteOutcome outcome;
  outcome.failure = RewriteFailure{BackendReply::kLocalFailure, std::move(message), "", 0};
  return outcome;
}

// A plain-text article: protected texts masked, rewritten, put back.
void rewrite_text(const RewriteRequest& request, const MaskOptions& mask, RewriteJob& job,
                  const ProgressCallback& progress, const CancelToken& cancel, RewriteReport& report) {
  const MaskedText masked = mask_protected(request.article, mask);
  // The spans are taken from the masked text, because that is the text being sent.
  job.options.whole_spans = whole_spans_of(masked.text);
  report.outcome = rewrite_article(masked.text, job.backends(), job.options, progress, cancel);
  if (!report.outcome.ok) return;
  // Only a successful outcome is restored. On failure, text_result and the protected counts keep
  // their defaults.
  RestoreOutcome restored = restore_protected(report.outcome.result, masked);
  report.outcome.result = std::move(restored.text);
  report.protected_kept = restored.kept;
  report.protected_lost = std::move(restored.lost);
  report.text_result = report.outcome.result;
  report.originality = originality_percent(request.article, report.text_result);
}

// An HTML or Markdown article: each text block is one line of the rewrite,
// its markup pieces masked with the protected terms; the rewritten blocks
// are spliced back into the page, everything else kept byte for byte.
void rewrite_markup(const RewriteRequest& request, const MaskOptions& mask, RewriteJob& job,
                    const ProgressCallback& progress, const CancelToken& cancel, RewriteReport& report) {
  // Any format other than HTML is parsed as Markdown.
  MarkupParseResult parsed = request.format == ArticleFormat::kHtml ? parse_html_article(request.article)
                                                                     : parse_markdown_article(request.article);
  if (!parsed.document) {
    report.outcome = failed_before_sending(parsed.error);
    return;
  }
  const MarkupDocument& document = *parsed.document;
  std::vector<MaskedText> blocks;
  std::string lines;
  for (const MarkupBlock& block : document.blocks) {
    MaskOptions options = mask;
    // Each block works on its own copy of the options, so one block's markup spans never carry
    // into the next.
    for (const ByteSpan& span : block.protected_spans) options.extra_spans.push_back({span.offset, span.length});
    MaskedText masked = mask_protected(block.text, options);
    // A block is one line of the rewrite; a line break left in its text
    // would make it two.
    for (char& c : masked.text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    // Block i becomes line i of the text sent, joined with "\n".
    if (!lines.empty()) lines += '\n';
    lines += masked.text;
    blocks.push_back(std::move(masked));
  }
  report.text_blocks = document.blocks.size();
  // No text blocks means nothing is sent, and the request stays unrecorded unless this counts as
  // success.
  if (blocks.empty()) {
    // Only code and markup: nothing to send, and the article is its own
    // result.
    report.outcome.ok = true;
    report.outcome.result = request.article;
    return;
  }
  job.options.whole_spans = whole_spans_of(lines);
  report.outcome = rewrite_article(lines, job.backends(), job.options, progress, cancel);
  if (!report.outcome.ok) return;

  std::vector<std::string> texts;
  std::string_view rest = report.outcome.result;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // If the result has fewer lines than there are blocks, the remaining blocks get empty text;
    // extra lines are ignored. With "ab\ncd", end is 2, three bytes are dropped, then "cd" gives
    // end 2 and leaves rest empty.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    RestoreOutcome restored = restore_protected(rest.substr(0, end), blocks[i]);
    rest.remove_prefix(std::min(rest.size(), end + 1));
    report.protected_kept += restored.kept;
    for (std::string& lost : restored.lost) report.protected_lost.push_back(std::move(lost));
    texts.push_back(std::move(restored.text));
  }
  SpliceResult spliced = splice_markup(request.article, document, texts);
  if (!spliced.ok()) {
    const std::string reason = spliced.failures.front().message;
    // The request statistics are kept, so a splice failure still reports what was sent and billed.
    RewriteStats stats = report.outcome.stats;
    report.outcome = failed_before_sending("改写后的标记不完整，未输出：" + reason);
    report.outcome.stats = stats;
    return;
  }
  std::string words_before, words_after;
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    words_before += words_of(document.blocks[i]) + "\n";
    // Falls back to the block's whole rewritten text when rewritten_words_of gives nothing.
    words_after += rewritten_words_of(document.blocks[i], texts[i]).value_or(texts[i]) + "\n";
  }
  report.outcome.result = std::move(spliced.output);
  report.text_result = std::move(words_after);
  report.originality = originality_percent(words_before, report.text_result);
}

}  // namespace

RewriteReport RewriteService::run(const RewriteRequest& request, const ProgressCallback& progress,
                                  const CancelToken& cancel) {
  // The user settings are read once, so the job and the masking options come from the same
  // snapshot.
  const UserSettings user = load_user_settings(settings_.config_dir).settings;
  RewriteJob job = job_for(user);
  // An explicit route wins over the route derived from strength, but strength is still applied
  // below.
  if (request.route) {
    job.options.route = *request.route;
  } else if (request.strength) {
    job.options.route = route_for_strength(*request.strength);
  }
  if (request.strength) job.options.strength = *request.strength;
  RewriteReport report;
  report.tier = job.tier.name;
  report.route = joined(job.options.route);
  {
    std::lock_guard lock(mutex_);
    report.app_id = gbk_to_utf8(client_->app_id());
  }
  MaskOptions mask;
  mask.terms = merge_term_lists(load_protected_terms(settings_.config_dir), request.protect);
  mask.auto_detect = user.auto_protect;
  if (request.format == ArticleFormat::kText) {
    rewrite_text(request, mask, job, progress, cancel, report);
  } else {
    rewrite_markup(request, mask, job, progress, cancel, report);
  }
  // Recorded when any engine was used, on success, or on cancel. A local failure before anything
  // was sent is not recorded.
  if (!report.outcome.stats.engines_used.empty() || report.outcome.ok || report.outcome.cancelled) {
    record(request, report);
  }
  return report;
}

HistoryStore* RewriteService::history() {
  std::lock_guard lock(mutex_);
  // The history setting is checked on every call. Once created, the store is kept, but nullptr is
  // returned while history is disabled.
  if (!load_user_settings(settings_.config_dir).settings.history_enabled) return nullptr;
  if (!history_) history_ = std::make_unique<HistoryStore>(history_file_path(settings_.config_dir));
  return history_.get();
}

std::optional<std::string> RewriteService::take_history_problem() {
  HistoryStore* store = history();
  return store ? store->take_problem() : std::nullopt;
}

void RewriteService::record(const RewriteRequest& request, const RewriteReport& report) {
  HistoryStore* store = history();
  if (!store || !store->enabled()) return;
  const RewriteOutcome& outcome = report.outcome;
  HistoryEntry entry;
  entry.time = static_cast<std::int64_t>(std::time(nullptr));
  entry.app_id = report.app_id;
  entry.tier = report.tier;
  entry.route = report.route;
  // "baidu" is recorded when no engine was used.
  entry.engine = outcome.stats.engines_used.empty() ? "baidu" : outcome.stats.engines_used.front();
  entry.article = request.article;
  entry.result = outcome.ok ? outcome.result : std::string();
  if (outcome.ok) {
    // As the count label counts the result box: "\r\n" line breaks.
    const std::size_t bytes = gbk_byte_count(to_crlf(report.text_result));
    entry.count = static_cast<std::int64_t>(bytes / 2);
    entry.count_text = "伪原创：" + std::to_string(bytes / 2) + (bytes % 2 ? ".5" : "") + "字";
  }
  entry.originality = report.originality;
  entry.requests = outcome.stats.requests;
  entry.retries = outcome.stats.retries;
  entry.billed_chars = outcome.stats.billed_chars;
  entry.outcome = outcome.ok ? HistoryOutcome::kSuccess
                  : outcome.cancelled ? HistoryOutcome::kCancelled
                                      : HistoryOutcome::kFailure;
  // This also holds for local failures, which carry BackendReply::kLocalFailure as their code.
  if (outcome.failure) {
    entry.error_code = static_cast<int>(outcome.failure->error_code);
    entry.error_msg = outcome.failure->error_msg;
  }
  store->add(entry);  // a history that fails never stops a rewrite
}

}  // namespace yz
