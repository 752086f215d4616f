// Settings: the deployment settings of one run.
//
// Settings are resolved once at start, command line first, then the
// environment (YANZHOU_CONFIG_DIR, YANZHOU_TRANSLATE_URL,
// YANZHOU_SERVICE_BASE_URL, YANZHOU_SITE_ADDRESS), then the built-in defaults,
// into one Settings value that is passed to whatever needs it. Nothing reads
// the environment afterwards. A bad command line is a value (ok false and a
// one-line message), never an exception.
#ifndef YANZHOU_CORE_SETTINGS_H_
#define YANZHOU_CORE_SETTINGS_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "translate/backend_factory.h"

namespace yz {

struct Settings {
  // The folder that holds "RegistrationKey.txt" and the program's other
  // files, as UTF-8 text; config_folder() is the path to open files by.
  std::string config_dir;
  // The translation endpoint; not given: the translation client's default.
  std::optional<std::string> translate_url;
  // The service's base URL, ending in "/"; not given: no start-up fetches.
  std::optional<std::string> service_base_url;
  // The web-site address shown in the window title; empty: none.
  std::string site_address;
  // The account's limits, when given on the command line or in the
  // environment; otherwise the settings file (or the default) decides.
  std::optional<std::string> tier;  // "standard", "advanced", "premium", "custom"
  std::optional<double> requests_per_second;
  std::optional<int> max_chars;
  std::optional<int> request_timeout_seconds;
  // Tries of one request before a passing fault fails the rewrite.
  std::optional<int> max_tries;
  // --engine / YANZHOU_ENGINE and --fallback: over the engines file's choice.
  std::optional<std::vector<EngineId>> engines;
  std::optional<std::vector<EngineId>> fallback;
  // The engines' fields from the environment (YANZHOU_YOUDAO_APP_KEY, ...),
  // over the engines file's; read once at start.
  std::vector<std::pair<std::string, std::string>> engine_environment;

  // config_dir as a path (read as UTF-8 on every system).
  std::filesystem::path config_folder() const;
  // The credentials file: config_folder() joined with "RegistrationKey.txt".
  std::filesystem::path credentials_file() const;
  // credentials_file() as UTF-8 text, for messages.
  std::string credentials_path() const;
};

// Reads one environment variable; nullopt when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Creates the configuration folder when it does not exist yet; false when
// it is still not a folder afterwards.
bool ensure_config_dir(const Settings& settings);

// Where the configuration lives when the program's own folder is not
// writable: $XDG_CONFIG_HOME/yanzhou, else $HOME/.config/yanzhou; on Windows
// %APPDATA%\yanzhou.
std::string user_config_dir(const EnvironmentLookup& env);

}  // namespace yz

#endif  // YANZHOU_CORE_SETTINGS_H_
