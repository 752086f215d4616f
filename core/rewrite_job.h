// RewriteJob: what one rewrite needs besides the article, resolved from the
// run's settings, the settings file and the client's keys: the back-ends in
// fallback order and the engine's options. The window, the command line (and
// batches and the server) build one per rewrite and hand it to the engine.
#ifndef YANZHOU_CORE_REWRITE_JOB_H_
#define YANZHOU_CORE_REWRITE_JOB_H_

#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/user_settings.h"
#include "rewrite/rewrite_engine.h"
#include "translate/account_tier.h"
#include "translate/translate_client.h"
#include "translate/translation_backend.h"

namespace yz {

struct RewriteJob {
  AccountTier tier;
  RewriteOptions options;
  std::vector<std::unique_ptr<TranslationBackend>> engines;  // fallback order

  std::vector<const TranslationBackend*> backends() const;
};

// The client's keys are read here, on the calling thread; the job owns
// copies, so it may run on another thread while the window goes on.
RewriteJob make_rewrite_job(const Settings& settings, const UserSettings& user, const TranslateClient& client);

// Which keys the client lacks, for the user (UTF-8): "AppID 和密钥", "AppID"
// or "密钥"; empty when both are there, and when the credentials file could
// not be read (that is reported on its own, naming the file).
std::string missing_keys(const TranslateClient& client);

// The console's line for missing keys (UTF-8, no line break): what is
// missing, the credentials file, and the two ways to enter the keys.
std::string missing_keys_line(const std::string& missing, const std::string& credentials_path);

// The --stats line: requests, retries, characters billed (each leg), time.
std::string statistics_line(const RewriteStats& stats);

}  // namespace yz

#endif  // YANZHOU_CORE_REWRITE_JOB_H_
