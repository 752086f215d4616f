/*
 * Builds the RewriteJob a rewrite runs with: the account tier, the engine's options and the
 * back-ends in fallback order. make_rewrite_job first fills a Baidu account from the settings, the
 * tier and the client's keys. It then merges the engine order and fallbacks from the command line
 * and the engines file and asks the factory for each engine, passing it a maker for a Baidu
 * back-end built from that account. The other functions format console text: which keys are
 * missing, the line asking for them, and the --stats summary.
 */
#include "core/rewrite_job.h"

#include <algorithm>
#include <cstdio>

#include "core/engine_settings_file.h"
#include "text/code_page.h"
#include "translate/backend_factory.h"
#include "translate/baidu_backend.h"
#include "translate/missing_keys.h"
#include "translate/translate_settings.h"

namespace yz {

// Non-owning pointers, valid only while the job and its engines vector live unchanged.
std::vector<const TranslationBackend*> RewriteJob::backends() const {
  std::vector<const TranslationBackend*> list;
  for (const auto& engine : engines) list.push_back(engine.get());
  return list;
}

RewriteJob make_rewrite_job(const Settings& settings, const UserSettings& user, const TranslateClient& client) {
  RewriteJob job;
  job.tier = resolve_account_tier(settings, user);
  // Settings left unset keep the options' own defaults.
  if (settings.request_timeout_seconds) {
    job.options.request_timeout = std::chrono::seconds(*settings.request_timeout_seconds);
  }
  if (settings.max_tries) job.options.max_tries = *settings.max_tries;

  BaiduAccount account;
  account.endpoint = settings.translate_url.value_or(kDefaultTranslateEndpoint);
  // The client's keys pass through gbk_to_utf8 before the account holds them.
  account.app_id = gbk_to_utf8(client.app_id());
  account.secret_key = gbk_to_utf8(client.secret_key());
  // The tier sets the account's request rate and the longest text per request.
  account.limits.requests_per_second = job.tier.requests_per_second;
  account.limits.max_chars = job.tier.max_chars;
  // A credentials file that could not be read is kept as it is, and nothing
  // is sent until the user enters keys again.
  const CredentialsLoad& load = client.credentials_load();
  // An unreadable file alone does not block sending: keys the client already has still count.
  if (load.state == CredentialsLoad::State::kUnreadable && !client.has_usable_credentials()) {
    account.unusable_reason = load.message();
  }
  // The engines: the command line's choice over the engines file's; the
  // fields from the environment over the file's.
  const EngineSettingsLoad stored = load_engine_settings(engine_settings_path(settings.config_folder()));
  // With no engines on the command line, the file's one engine starts the order.
  std::vector<EngineId> order = settings.engines.value_or(std::vector<EngineId>{stored.settings.engine});
  const std::vector<EngineId> fallback = settings.fallback.value_or(stored.settings.fallback);
  // Fallbacks are appended in their order, skipping any already in the order: order baidu with
  // fallback openai, baidu gives baidu, openai.
  for (EngineId id : fallback) {
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  }
  const EngineConfigs configs = engine_configs_from(
      [&](std::string_view name) -> std::optional<std::string> {
        // The first environment entry with that name wins; a later duplicate is ignored.
        for (const auto& [key, value] : settings.engine_environment) {
          if (key == name) return value;
        }
        return std::nullopt;
      },
      stored.settings.configs);
  for (EngineId id : order) {
    auto engine = make_backend(id, configs, [&] { return std::make_unique<BaiduBackend>(account); });
    // A null result from the factory is skipped.
    if (engine) job.engines.push_back(std::move(engine));
  }
  // If no engine was built, the Baidu account is used alone, so the job always has at least one
  // back-end.
  if (job.engines.empty()) job.engines.push_back(std::make_unique<BaiduBackend>(std::move(account)));
  return job;
}

std::string missing_keys(const TranslateClient& client) {
  // The same test that marks the Baidu account unusable, so the two reports never overlap.
  if (client.credentials_load().state == CredentialsLoad::State::kUnreadable && !client.has_usable_credentials()) {
    return {};
  }
  return missing_baidu_keys(client.app_id(), client.secret_key());
}

std::string missing_keys_line(const std::string& missing, const std::string& credentials_path) {
  return "yanzhou: 尚未填写 " + missing + "（" + credentials_path +
         "）：请运行 yanzhou credentials 输入，或在窗口中点击“设置”按钮填写。";
}

std::string statistics_line(const RewriteStats& stats) {
  std::string legs;
  // Per-leg counts are joined with " + " and shown in parentheses only when there is at least one
  // leg.
  for (std::size_t i = 0; i < stats.billed_chars_per_hop.size(); ++i) {
    if (i) legs += " + ";
    legs += std::to_string(stats.billed_chars_per_hop[i]);
  }
  char seconds[32];
  // The count is divided by 1000, treating it as milliseconds: 1234 prints "1.2".
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(stats.elapsed.count()) / 1000.0);
  return "请求 " + std::to_string(stats.requests) + " 次，重试 " + std::to_string(stats.retries) + " 次，计费字符 " +
         std::to_string(stats.billed_chars) + (legs.empty() ? "" : "（" + legs + "）") + "，用时 " + seconds + " 秒";
}

}  // namespace yz
