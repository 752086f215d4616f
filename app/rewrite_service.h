// RewriteService: one rewrite as every front end runs it (the window, the
// command line, batches and the local HTTP server): the job resolved from
// the settings, the settings file and the keys; the rewrite engine; and the
// record in the history.
//
// Thread-safe: run() may be called from several threads at once. All
// requests to one account pass the process's one rate limiter for it, so
// rewrites side by side never go over the account's rate together. The
// service, its settings and the client must outlive every run().
#ifndef YANZHOU_APP_REWRITE_SERVICE_H_
#define YANZHOU_APP_REWRITE_SERVICE_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/history_store.h"
#include "app/rewrite_job.h"
#include "app/settings.h"
#include "rewrite/article_format.h"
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

struct RewriteReport {
  RewriteOutcome outcome;     // outcome.result: the whole article, markup included
  std::string tier;           // the tier's name
  std::string route;          // language codes joined by commas, "zh,en,zh"
  std::string app_id;
  // The rewritten text without markup (the result itself for plain text):
  // what the count, the originality and the diff are about.
  std::string text_result;
  double originality = -1;    // percent; below 0 when there is no result
  std::size_t protected_kept = 0;            // protected texts found as often as in the article
  std::vector<std::string> protected_lost;  // terms that could not be put back
  std::size_t text_blocks = 0;               // HTML and Markdown: blocks rewritten
};

class RewriteService {
 public:
  // The client must have been init()ed; its keys are read at each run.
  RewriteService(const Settings& settings, std::shared_ptr<TranslateClient> client);

  RewriteReport run(const RewriteRequest& request, const ProgressCallback& progress = {},
                    const CancelToken& cancel = CancelToken());

  // The job a run would use now (for callers that only need the limits).
  RewriteJob current_job() const;

  // The history, opened on first use; nullptr while the settings file turns
  // it off. A store that could not be opened is returned disabled.
  HistoryStore* history();
  // Why the history cannot be used, once; nullopt after that or when fine.
  std::optional<std::string> take_history_problem();

 private:
  RewriteJob job_for(const UserSettings& user) const;
  void record(const RewriteRequest& request, const RewriteReport& report);

  const Settings& settings_;
  std::shared_ptr<TranslateClient> client_;
  mutable std::mutex mutex_;  // guards the client's keys and the history's opening
  std::unique_ptr<HistoryStore> history_;
};

}  // namespace yz

#endif  // YANZHOU_APP_REWRITE_SERVICE_H_
