// RewriteService: one rewrite as every front end runs it (the window, the
// command line, batches and the local HTTP server): the job resolved from
// the settings, the settings file and the keys; the rewrite engine; and the
// record in the history.
//
// Thread-safe: run() may be called from several threads at once. All
// requests to one account pass the process's one rate limiter for it, so
// rewrites side by side never go over the account's rate together. The
// service, its settings and the client must outlive every run().
#ifndef YANZHOU_CORE_REWRITE_SERVICE_H_
#define YANZHOU_CORE_REWRITE_SERVICE_H_

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/history_store.h"
#include "core/quota.h"
#include "core/rewrite_job.h"
#include "core/settings.h"
#include "rewrite/article_format.h"
#include "rewrite/document_rewrite.h"
#include "rewrite/rewrite_engine.h"
#include "translate/translate_client.h"

namespace yz {

struct RewriteRequest {
  std::string article;  // UTF-8
  // How the article is written: its markup is kept and only its text sent.
  ArticleFormat format = ArticleFormat::kText;
  // Terms kept as they are, beside the stored list.
  std::vector<std::string> protect;
  // A route of language codes, else the strength's (1..3), else the
  // settings'.
  std::optional<std::vector<std::string>> route;
  std::optional<int> strength;
};

// The pipeline's report with what the application adds: the account and
// the path the rewrite took.
struct RewriteReport : DocumentReport {
  std::string tier;   // the tier's name
  std::string route;  // language codes joined by commas, "zh,en,zh"
  std::string app_id;
  // Why this rewrite could not be kept in the history (the folder cannot
  // be written, the disk is full, ...): one line of UTF-8 for the user.
  // nullopt when it was kept, or the history is off, or nothing was sent.
  std::optional<std::string> history_problem;
};

// A rewrite that would take the month past its free allowance.
struct AllowanceExcess {
  std::int64_t billed_chars = 0;  // this month so far
  std::int64_t estimate = 0;      // this rewrite, likely
  std::int64_t free_chars = 0;    // the month's allowance
};

// The engines that worked on a rewrite and every hand-over between them, as
// members of a JSON object: ,"engines":["baidu","openai"],"fallbacks":[{
// "engine","error_code","error_msg","advice","next_engine"}].
std::string engines_json(const RewriteStats& stats);

// "锁定词未能保留：A、B" (UTF-8): the terms a rewrite could not put back.
std::string lost_terms_text(const std::vector<std::string>& lost);

class RewriteService {
 public:
  // The client must have been init()ed; its keys are read at each run.
  RewriteService(const Settings& settings, std::shared_ptr<TranslateClient> client);

  RewriteReport run(const RewriteRequest& request, const ProgressCallback& progress = {},
                    const CancelToken& cancel = CancelToken());

  // This month's use of the engine account the next rewrite starts with
  // (quota.h); nullopt while the history is off or cannot tell, or that
  // engine is not set up (there is no account to count for, and no history
  // file is made for nothing).
  std::optional<MonthUsage> month_usage(std::time_t now);

  // Before a rewrite that would pass the month's free allowance of the
  // engine it starts with: the characters billed to that engine this month,
  // the estimate of this rewrite and the allowance; nullopt when it stays
  // within the allowance, the engine has none, or the history cannot tell.
  std::optional<AllowanceExcess> allowance_excess(const RewriteRequest& request);
  // The same as the question to put to the user (UTF-8, quota.h).
  std::optional<std::string> allowance_question(const RewriteRequest& request);

  // The job a run would use now (for callers that only need the limits).
  RewriteJob current_job() const;

  // The history, opened on first use; nullptr while the settings file turns
  // it off. A store that could not be opened is returned disabled.
  HistoryStore* history();
  // The history_problem of the latest run() that had one, once: nullopt
  // after that, or when every rewrite since was kept (for a front end that
  // tells of many rewrites at the end, as a batch does).
  std::optional<std::string> take_history_problem();

 private:
  RewriteJob job_for(const UserSettings& user) const;
  // Keeps the rewrite in the history; why it could not, if so.
  std::optional<std::string> record(const RewriteRequest& request, const RewriteReport& report);

  const Settings& settings_;
  std::shared_ptr<TranslateClient> client_;
  mutable std::mutex mutex_;  // guards the client's keys, the history's opening and problem
  std::unique_ptr<HistoryStore> history_;
  std::optional<std::string> history_problem_;
};

}  // namespace yz

#endif  // YANZHOU_CORE_REWRITE_SERVICE_H_
