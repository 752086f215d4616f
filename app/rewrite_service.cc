#include "app/rewrite_service.h"

#include <ctime>

#include "app/user_settings.h"
#include "text/code_page.h"

namespace yz {
namespace {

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
  std::lock_guard lock(mutex_);
  const UserSettings user = load_user_settings(settings_.config_dir).settings;
  return make_rewrite_job(settings_, user, *client_);
}

RewriteReport RewriteService::run(const RewriteRequest& request, const ProgressCallback& progress,
                                  const CancelToken& cancel) {
  RewriteJob job = current_job();
  RewriteReport report;
  report.tier = job.tier.name;
  report.route = joined(job.options.route);
  {
    std::lock_guard lock(mutex_);
    report.app_id = gbk_to_utf8(client_->app_id());
  }
  report.outcome = rewrite_article(request.article, job.backends(), job.options, progress, cancel);
  if (!report.outcome.stats.engines_used.empty() || report.outcome.ok || report.outcome.cancelled) {
    record(request, report);
  }
  return report;
}

HistoryStore* RewriteService::history() {
  std::lock_guard lock(mutex_);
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
  entry.engine = outcome.stats.engines_used.empty() ? "baidu" : outcome.stats.engines_used.front();
  entry.article = request.article;
  entry.result = outcome.ok ? outcome.result : std::string();
  if (outcome.ok) {
    const std::size_t bytes = gbk_byte_count(outcome.result);
    entry.count = static_cast<std::int64_t>(bytes / 2);
    entry.count_text = "伪原创：" + std::to_string(bytes / 2) + (bytes % 2 ? ".5" : "") + "字";
  }
  entry.requests = outcome.stats.requests;
  entry.retries = outcome.stats.retries;
  entry.billed_chars = outcome.stats.billed_chars;
  entry.outcome = outcome.ok ? HistoryOutcome::kSuccess
                  : outcome.cancelled ? HistoryOutcome::kCancelled
                                      : HistoryOutcome::kFailure;
  if (outcome.failure) {
    entry.error_code = static_cast<int>(outcome.failure->error_code);
    entry.error_msg = outcome.failure->error_msg;
  }
  store->add(entry);  // a history that fails never stops a rewrite
}

}  // namespace yz
