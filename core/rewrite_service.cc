/*
 * Runs rewrites for every front end and keeps the monthly meter in step with them. Each run
 * reloads the user settings, builds a fresh RewriteJob under the mutex, applies the request's
 * route or strength, adds the stored protected terms, hands the document to rewrite_document and
 * then records the report in the history. month_usage and allowance_excess read the same job and
 * history to warn before a run that would pass the free allowance. job_for, history,
 * take_history_problem and the end of record take the one mutex, so none of them may be called
 * while it is held.
 */
#include "core/rewrite_service.h"

#include <ctime>
#include <utility>

#include "core/protected_terms_file.h"
#include "core/quota.h"
#include "core/ui_text.h"
#include "core/user_settings.h"
#include "rewrite/protected_terms.h"
#include "rewrite/route.h"
#include "text/code_page.h"
#include "text/line_breaks.h"
#include "translate/utf8_json.h"

namespace yz {

RewriteService::RewriteService(const Settings& settings, std::shared_ptr<TranslateClient> client)
    : settings_(settings), client_(std::move(client)) {}

// Reads the settings file on each call, so a change made between rewrites applies to the next one.
RewriteJob RewriteService::current_job() const { return job_for(load_user_settings(settings_.config_dir).settings); }

RewriteJob RewriteService::job_for(const UserSettings& user) const {
  // The lock covers the client's keys that make_rewrite_job reads.
  std::lock_guard lock(mutex_);
  return make_rewrite_job(settings_, user, *client_);
}

std::string engines_json(const RewriteStats& stats) {
  std::string engines = "[";
  for (const std::string& engine : stats.engines_used) {
    // A size above 1 means an item follows the bracket, so commas go only between items; empty
    // stats give ,"engines":[],"fallbacks":[].
    if (engines.size() > 1) engines += ',';
    engines += json_quote(engine);
  }
  std::string fallbacks = "[";
  for (const EngineFallback& fallback : stats.fallbacks) {
    if (fallbacks.size() > 1) fallbacks += ',';
    fallbacks += "{\"engine\":" + json_quote(fallback.failed_engine) +
                 ",\"error_code\":" + std::to_string(fallback.error_code) +
                 ",\"error_msg\":" + json_quote(fallback.error_msg) + ",\"advice\":" + json_quote(fallback.advice) +
                 ",\"next_engine\":" + json_quote(fallback.next_engine) + "}";
  }
  // The leading comma expects an object that already has a member.
  return ",\"engines\":" + engines + "],\"fallbacks\":" + fallbacks + "]";
}

std::string lost_terms_text(const std::vector<std::string>& lost) {
  std::string text = "锁定词未能保留：";
  for (std::size_t i = 0; i < lost.size(); ++i) {
    // Terms are joined with the ideographic comma; an empty list leaves only the prefix.
    if (i) text += "、";
    text += lost[i];
  }
  return text;
}

std::optional<std::string> RewriteService::allowance_question(const RewriteRequest& request) {
  const std::optional<AllowanceExcess> excess = allowance_excess(request);
  if (!excess) return std::nullopt;
  return yz::allowance_question(excess->billed_chars, excess->estimate, excess->free_chars);
}

std::optional<MonthUsage> RewriteService::month_usage(std::time_t now) {
  const RewriteJob job = current_job();
  const TranslationBackend* engine = starting_backend(job.backends());
  if (engine == nullptr || !engine->unusable_reason().empty()) return std::nullopt;
  HistoryStore* store = history();
  // A store that could not be opened comes back disabled and also gives nullopt.
  if (!store || !store->enabled()) return std::nullopt;
  // A tier name parse_tier does not know counts as standard.
  const Tier tier = parse_tier(job.tier.name).value_or(Tier::kStandard);
  auto usage = yz::month_usage(store, meter_account(*engine), tier, now);
  if (!usage.status.ok) return std::nullopt;
  return usage.value;
}

std::optional<AllowanceExcess> RewriteService::allowance_excess(const RewriteRequest& request) {
  // Measured at the current wall-clock time.
  const std::optional<MonthUsage> usage = month_usage(std::time(nullptr));
  if (!usage || !usage->free_chars) return std::nullopt;
  const RewriteJob job = current_job();
  std::vector<std::string> route = request.route.value_or(job.options.route);
  // Same precedence as run(): the request's route, else the strength's route, else the settings'
  // route.
  if (!request.route && request.strength) route = route_for_strength(*request.strength);
  const std::int64_t estimate =
      estimate_billed_chars(static_cast<std::int64_t>(characters_to_send(request.article, request.format)), route);
  if (!would_pass_allowance(usage->billed_chars, estimate, *usage->free_chars)) return std::nullopt;
  return AllowanceExcess{usage->billed_chars, estimate, *usage->free_chars};
}

RewriteReport RewriteService::run(const RewriteRequest& request, const ProgressCallback& progress,
                                  const CancelToken& cancel) {
  // The user settings are read once here for both the job and the protection, so one run sees one
  // version of the file.
  const UserSettings user = load_user_settings(settings_.config_dir).settings;
  RewriteJob job = job_for(user);
  if (request.route) {
    job.options.route = *request.route;
  } else if (request.strength) {
    job.options.route = route_for_strength(*request.strength);
  }
  // The strength is kept in the options even when an explicit route overrides its route.
  if (request.strength) job.options.strength = *request.strength;
  RewriteReport report;
  report.tier = job.tier.name;
  report.route = join_route(job.options.route);
  {
    // The keys are read under the lock, as make_rewrite_job reads them.
    std::lock_guard lock(mutex_);
    report.app_id = gbk_to_utf8(client_->app_id());
  }
  DocumentRequest document{request.article, request.format, {}};
  // Terms stored in the configuration folder are merged with the request's own.
  document.protect.terms = merge_term_lists(load_protected_terms(settings_.config_folder()), request.protect);
  document.protect.auto_detect = user.auto_protect;
  // Assigning through the base reference fills the inherited fields and leaves tier, route and
  // app_id as set above.
  static_cast<DocumentReport&>(report) = rewrite_document(document, job.backends(), job.options, progress, cancel);
  // Kept when any engine was used, or the run succeeded or was cancelled; a run that failed before
  // any engine was used is not recorded.
  if (!report.outcome.stats.engines_used.empty() || report.outcome.ok || report.outcome.cancelled) {
    report.history_problem = record(request, report);
  }
  return report;
}

HistoryStore* RewriteService::history() {
  std::lock_guard lock(mutex_);
  // The settings file is reread on each call, so turning the history off takes effect at once; an
  // opened store stays in history_ for when it is turned back on.
  if (!load_user_settings(settings_.config_dir).settings.history_enabled) return nullptr;
  // Opened once, then shared by every later call and thread.
  if (!history_) history_ = std::make_unique<HistoryStore>(history_file_path(settings_.config_folder()));
  return history_.get();
}

std::optional<std::string> RewriteService::take_history_problem() {
  std::lock_guard lock(mutex_);
  // exchange returns the message and clears it, so each problem is handed out once.
  return std::exchange(history_problem_, std::nullopt);
}

std::optional<std::string> RewriteService::record(const RewriteRequest& request, const RewriteReport& report) {
  HistoryStore* store = history();
  if (!store) return std::nullopt;  // turned off
  const RewriteOutcome& outcome = report.outcome;
  HistoryEntry entry;
  entry.time = static_cast<std::int64_t>(std::time(nullptr));
  entry.app_id = report.app_id;
  entry.tier = report.tier;
  entry.route = report.route;
  // With no engine used, the entry is put down to baidu.
  entry.engine = outcome.stats.engines_used.empty() ? "baidu" : outcome.stats.engines_used.front();
  entry.article = request.article;
  // A failed or cancelled run keeps the article but no result, count or count text.
  entry.result = outcome.ok ? outcome.result : std::string();
  if (outcome.ok) {
    entry.count = static_cast<std::int64_t>(report.count.whole());
    entry.count_text = report.count.label();
  }
  entry.originality = report.originality;
  entry.requests = outcome.stats.requests;
  entry.retries = outcome.stats.retries;
  entry.billed_chars = outcome.stats.billed_chars;
  for (const EngineBilling& billing : outcome.stats.billed_per_engine) {
    // Each engine account's share is stored as its own charge, keyed by engine and account.
    entry.charges.push_back(MeterCharge{MeterKey{billing.engine, billing.account}, billing.chars});
  }
  // Success wins over cancellation; anything else is a failure.
  entry.outcome = outcome.ok          ? HistoryOutcome::kSuccess
                  : outcome.cancelled ? HistoryOutcome::kCancelled
                                      : HistoryOutcome::kFailure;
  if (outcome.failure) {
    entry.error_code = static_cast<int>(outcome.failure->error_code);
    entry.error_msg = outcome.failure->error_msg;
  }
  // A history that fails never stops a rewrite, but the user is told.
  const HistoryStatus added = store->add(entry).status;
  if (added.ok) return std::nullopt;
  std::string problem = "本次改写未记入历史：" + added.message;
  // The lock is taken only to store the problem; adding to the store runs without it.
  std::lock_guard lock(mutex_);
  history_problem_ = problem;
  return problem;
}

}  // namespace yz
