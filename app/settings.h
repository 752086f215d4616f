// Settings: the deployment settings of one run, and the command line that
// selects what the run does.
//
// Settings are resolved once at start, command line first, then the
// environment (YANZHOU_CONFIG_DIR, YANZHOU_TRANSLATE_URL,
// YANZHOU_SERVICE_BASE_URL, YANZHOU_SITE_ADDRESS), then the built-in defaults,
// into one Settings value that is passed to whatever needs it. Nothing reads
// the environment afterwards. A bad command line is a value (ok false and a
// one-line message), never an exception.
#ifndef YANZHOU_APP_SETTINGS_H_
#define YANZHOU_APP_SETTINGS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rewrite/backend_factory.h"

namespace yz {

struct Settings {
  // The folder that holds "RegistrationKey.txt" (a file-system path).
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

  // config_dir joined with "RegistrationKey.txt".
  std::string credentials_path() const;
};

enum class Command {
  kWindow, kRewrite, kRewriteBatch, kHelp, kVersion, kHistoryList, kHistoryShow, kHistoryDelete, kQuota,
  kServe, kCredentials
};

// `serve`: where to listen, the token every rewrite must carry, and how
// many rewrites may wait.
struct ServeOptions {
  std::string listen = "127.0.0.1:8787";  // checked when the server starts
  std::optional<std::string> token;
  std::size_t queue_limit = 64;
};

struct CommandLine {
  Command command = Command::kWindow;
  Settings settings;
  // `rewrite`: the article file; not given (or "-"): standard input.
  std::optional<std::string> input_file;
  // `rewrite FILE... --out-dir DIR [--force]` (kRewriteBatch): the files and
  // folders, the folder the results go to, and whether existing results are
  // rewritten rather than skipped.
  std::vector<std::string> batch_inputs;
  std::string out_dir;
  bool force = false;
  // `--screenshot FILE`: render the started window to FILE and exit.
  std::optional<std::string> screenshot_file;
  // `rewrite --stats`: a line of statistics on standard error.
  bool stats = false;
  // `history`: --search TEXT and --limit N; `history show|delete ID`: the id.
  std::optional<std::string> history_search;
  int history_limit = 20;
  std::int64_t history_id = 0;
  // `history`, `history show`, `quota`, `rewrite`: --json.
  bool json = false;
  // `rewrite`: terms kept as they are (--protect, --protect-file), the
  // route or strength, the article's format, and the diff on the console.
  std::vector<std::string> protect;
  std::optional<std::vector<std::string>> route;
  std::optional<int> strength;
  std::optional<std::string> format;  // "text", "html", "markdown"
  bool diff = false;
  ServeOptions serve;
};

struct CommandLineResult {
  bool ok = false;
  std::string error;  // one line, UTF-8, when !ok
  CommandLine line;
};

// Reads one environment variable; nullopt when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Creates the configuration folder when it does not exist yet; false when
// it is still not a folder afterwards.
bool ensure_config_dir(const Settings& settings);

// Where the configuration lives when the program's own folder is not
// writable: $XDG_CONFIG_HOME/yanzhou, else $HOME/.config/yanzhou.
std::string user_config_dir(const EnvironmentLookup& env);

// args excludes the program name. program_dir is the folder of the running
// executable; it is the default configuration folder when it is writable.
// An empty environment value counts as unset.
CommandLineResult parse_command_line(const std::vector<std::string>& args,
                                     const EnvironmentLookup& env,
                                     const std::string& program_dir);

// The text of --help (UTF-8, ends in a line break).
std::string usage_text();
// The text of --version (UTF-8, ends in a line break).
std::string version_text();

}  // namespace yz

#endif  // YANZHOU_APP_SETTINGS_H_
