#include "cli/command_line.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

#include "core/settings.h"
#include "core/version.h"
#include "rewrite/article_format.h"
#include "rewrite/protected_terms.h"
#include "rewrite/route.h"
#include "translate/credentials_file.h"

namespace yz {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_http_url(std::string_view url) {
  return (starts_with(url, "http://") && url.size() > 7) ||
         (starts_with(url, "https://") && url.size() > 8);
}

bool folder_is_writable(const std::string& dir) {
  return !dir.empty() && access(dir.c_str(), W_OK | X_OK) == 0;
}

// An option that takes a value, and the environment variable that stands in
// for it when the command line does not give it (empty: none).
struct OptionInfo {
  std::string_view name;
  std::string_view env;
};

// The value options, in the order of kValueOptions.
enum class ValueOption {
  kConfigDir,
  kTranslateUrl,
  kServiceBaseUrl,
  kSiteAddress,
  kScreenshot,
  kTier,
  kQps,
  kMaxChars,
  kRequestTimeout,
  kMaxTries,
  kSearch,
  kLimit,
  kEngine,
  kFallback,
  kProtect,
  kProtectFile,
  kStrength,
  kRoute,
  kFormat,
  kListen,
  kToken,
  kQueue,
  kReadDeadline,
  kMaxConnections,
  kMaxClientConnections,
  kOutDir,
};

constexpr OptionInfo kValueOptions[] = {
    {"--config-dir", "YANZHOU_CONFIG_DIR"},
    {"--translate-url", "YANZHOU_TRANSLATE_URL"},
    {"--service-base-url", "YANZHOU_SERVICE_BASE_URL"},
    {"--site-address", "YANZHOU_SITE_ADDRESS"},
    {"--screenshot", ""},
    {"--tier", "YANZHOU_TIER"},
    {"--qps", "YANZHOU_QPS"},
    {"--max-chars", "YANZHOU_MAX_CHARS"},
    {"--request-timeout", "YANZHOU_REQUEST_TIMEOUT"},
    {"--max-tries", "YANZHOU_MAX_TRIES"},
    {"--search", ""},
    {"--limit", ""},
    {"--engine", "YANZHOU_ENGINE"},
    {"--fallback", "YANZHOU_FALLBACK"},
    {"--protect", ""},
    {"--protect-file", ""},
    {"--strength", ""},
    {"--route", ""},
    {"--format", ""},
    {"--listen", "YANZHOU_SERVE_LISTEN"},
    {"--token", "YANZHOU_SERVE_TOKEN"},
    {"--queue", ""},
    {"--read-deadline", ""},
    {"--max-connections", ""},
    {"--max-client-connections", ""},
    {"--out-dir", ""},
};
constexpr std::size_t kValueOptionCount = std::size(kValueOptions);
static_assert(static_cast<std::size_t>(ValueOption::kOutDir) + 1 == kValueOptionCount);

// The toolkit's own options (one dash), passed through to the window: those
// that take a value and those that do not. Any other one-dash word is an
// unknown option as before.
constexpr std::string_view kToolkitValueOptions[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet", "-title", "-name"};
constexpr std::string_view kToolkitFlagOptions[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// Options without a value.
enum class FlagOption { kStats, kJson, kDiff, kForce };
constexpr std::string_view kFlagOptions[] = {"--stats", "--json", "--diff", "--force"};
constexpr std::size_t kFlagOptionCount = std::size(kFlagOptions);

// A whole number in [low, high] from the text, or nullopt.
std::optional<long long> parse_whole(std::string_view text, long long low, long long high) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// A positive number of requests a second ("0.5", "10"), or nullopt.
std::optional<double> parse_rate(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value > 0) || value > 10000) {
    return std::nullopt;
  }
  return value;
}

const OptionInfo& info(ValueOption option) {
  return kValueOptions[static_cast<std::size_t>(option)];
}

// The whole file; false with the reason when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "no such file or not readable";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    problem = "read error";
    return false;
  }
  return true;
}

CommandLineResult failure(std::string message) {
  CommandLineResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

namespace {

// The command line split into its words: option values, flags, and the rest.
struct ScannedArguments {
  std::optional<std::string> values[kValueOptionCount];
  bool flags[kFlagOptionCount] = {};
  std::vector<std::string> positional;
  std::vector<std::string> toolkit;  // the toolkit's options with their values
  bool help = false;
  bool version = false;
};

// A toolkit option at args[i] (with its value, "-style fusion" or
// "-style=fusion") is moved into scanned.toolkit; false when args[i] is none.
bool scan_toolkit_option(const std::vector<std::string>& args, std::size_t& i, ScannedArguments& scanned,
                         std::string* error) {
  const std::string& arg = args[i];
  for (std::string_view name : kToolkitFlagOptions) {
    if (arg == name) {
      scanned.toolkit.push_back(arg);
      return true;
    }
  }
  for (std::string_view name : kToolkitValueOptions) {
    if (arg == name) {
      if (i + 1 >= args.size()) {
        *error = "option " + arg + " needs a value";
        return true;
      }
      scanned.toolkit.push_back(arg);
      scanned.toolkit.push_back(args[++i]);
      return true;
    }
    if (starts_with(arg, std::string(name) + "=")) {
      scanned.toolkit.push_back(arg);
      return true;
    }
  }
  return false;
}

// Step 1: sorts the words. An unknown option or a value option without its
// value is an error (its message in *error).
bool scan_arguments(const std::vector<std::string>& args, ScannedArguments& scanned,
                    std::string* error) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && !starts_with(arg, "--") && scan_toolkit_option(args, i, scanned, error)) {
      if (!error->empty()) return false;
      continue;
    }
    if (options_ended || arg == "-" || !starts_with(arg, "-")) {
      scanned.positional.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      scanned.help = true;
    } else if (arg == "--version" || arg == "-V") {
      scanned.version = true;
    } else {
      bool matched = false;
      for (std::size_t k = 0; k < kFlagOptionCount && !matched; ++k) {
        if (arg == kFlagOptions[k]) {
          scanned.flags[k] = true;
          matched = true;
        }
      }
      for (std::size_t k = 0; k < kValueOptionCount && !matched; ++k) {
        std::string_view name = kValueOptions[k].name;
        if (arg == name) {
          if (i + 1 >= args.size()) {
            *error = "option " + std::string(name) + " needs a value";
            return false;
          }
          scanned.values[k] = args[++i];
          matched = true;
        } else if (starts_with(arg, std::string(name) + "=")) {
          scanned.values[k] = arg.substr(name.size() + 1);
          matched = true;
        }
      }
      if (!matched) {
        *error = "unknown option " + arg + " (try --help)";
        return false;
      }
    }
  }
  return true;
}

// Step 2: the command and its arguments from the words that are not options.
bool read_command(const std::vector<std::string>& positional, CommandLine& line,
                  std::string* error) {
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };
  if (positional.empty()) return true;
  const std::string& command = positional[0];
  if (command == "history") {
    line.command = Command::kHistoryList;
    if (positional.size() == 1) return true;
    if (positional[1] == "show") {
      line.command = Command::kHistoryShow;
    } else if (positional[1] == "delete") {
      line.command = Command::kHistoryDelete;
    } else {
      return fail("history takes show ID or delete ID (try --help)");
    }
    auto id = positional.size() == 3 ? parse_whole(positional[2], 1, std::numeric_limits<long long>::max())
                                     : std::nullopt;
    if (!id) return fail("history " + positional[1] + " needs one entry ID");
    line.history_id = *id;
    return true;
  }
  if (command == "quota") {
    if (positional.size() > 1) return fail("quota takes no arguments");
    line.command = Command::kQuota;
    return true;
  }
  if (command == "serve") {
    if (positional.size() > 1) return fail("serve takes no arguments (try --help)");
    line.command = Command::kServe;
    return true;
  }
  if (command == "credentials") {
    if (positional.size() > 1) return fail("credentials takes no arguments");
    line.command = Command::kCredentials;
    return true;
  }
  if (command != "rewrite") return fail("unknown command " + command + " (try --help)");
  line.command = Command::kRewrite;
  if (positional.size() > 2) {
    // Settled with --out-dir in resolve_settings: several files are a batch.
    line.batch_inputs.assign(positional.begin() + 1, positional.end());
    return true;
  }
  if (positional.size() == 2 && positional[1] != "-") line.input_file = positional[1];
  return true;
}

// The rewrite's own options: engines, protected terms, route, format.
bool resolve_rewrite_options(const ScannedArguments& scanned, const EnvironmentLookup& env,
                             CommandLine& line, std::string* error) {
  auto given = [&](ValueOption option) -> const std::optional<std::string>& {
    return scanned.values[static_cast<std::size_t>(option)];
  };
  auto from_env = [&](ValueOption option) -> std::optional<std::string> {
    if (given(option)) return given(option);
    auto value = env(std::string(info(option).env));
    if (value && value->empty()) return std::nullopt;
    return value;
  };
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };
  Settings& settings = line.settings;
  if (auto value = from_env(ValueOption::kEngine)) {
    EngineList list = parse_engine_value(*value);
    if (!list.error.empty()) return fail("--engine: " + list.error);
    settings.engines = list.engines;
  }
  if (auto value = from_env(ValueOption::kFallback)) {
    EngineList list = parse_fallback_value(*value);
    if (!list.error.empty()) return fail("--fallback: " + list.error);
    settings.fallback = list.engines;
  }
  for (const char* name : {kEnvYoudaoUrl, kEnvYoudaoAppKey, kEnvYoudaoAppSecret, kEnvTencentUrl,
                           kEnvTencentSecretId, kEnvTencentSecretKey, kEnvTencentRegion, kEnvOpenAiBaseUrl,
                           kEnvOpenAiApiKey, kEnvOpenAiModel, kEnvOpenAiRequestsPerMinute}) {
    if (auto value = env(name); value && !value->empty()) settings.engine_environment.emplace_back(name, *value);
  }
  const bool rewriting = line.command == Command::kRewrite;
  for (ValueOption option : {ValueOption::kProtect, ValueOption::kProtectFile, ValueOption::kStrength,
                             ValueOption::kRoute, ValueOption::kFormat}) {
    if (given(option) && !rewriting) return fail(std::string(info(option).name) + " goes with rewrite");
  }
  if (line.diff && !rewriting) return fail("--diff goes with rewrite");
  if (const auto& terms = given(ValueOption::kProtect)) line.protect = parse_term_option(*terms);
  if (const auto& file = given(ValueOption::kProtectFile)) {
    std::string text;
    std::string problem;
    if (!read_whole_file(*file, text, problem)) return fail("cannot read " + *file + ": " + problem);
    line.protect = merge_term_lists(line.protect, parse_term_list(text));
  }
  if (given(ValueOption::kStrength) && given(ValueOption::kRoute)) {
    return fail("--strength and --route cannot be used together");
  }
  if (const auto& strength = given(ValueOption::kStrength)) {
    RouteParse parsed = parse_strength(*strength);
    if (!parsed.ok()) return fail("--strength: " + parsed.error);
    line.strength = std::stoi(*strength);
    line.route = parsed.codes;
  }
  if (const auto& route = given(ValueOption::kRoute)) {
    RouteParse parsed = parse_route(*route);
    if (!parsed.ok()) return fail("--route: " + parsed.error);
    line.route = parsed.codes;
  }
  if (const auto& format = given(ValueOption::kFormat)) {
    if (!parse_article_format(*format)) return fail("--format must be text, html or markdown: " + *format);
    line.format = *format;
  }
  return true;
}

// Step 2b: `rewrite` with --out-dir is a batch of files and folders.
bool read_batch(const ScannedArguments& scanned, CommandLine& line, std::string* error) {
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };
  const auto& out_dir = scanned.values[static_cast<std::size_t>(ValueOption::kOutDir)];
  line.force = scanned.flags[static_cast<std::size_t>(FlagOption::kForce)];
  if (line.command != Command::kRewrite) {
    if (out_dir || line.force) return fail("--out-dir and --force go with rewrite");
    return true;
  }
  if (!out_dir) {
    if (!line.batch_inputs.empty()) return fail("rewrite takes several FILEs only with --out-dir DIR");
    if (line.force) return fail("--force goes with rewrite --out-dir DIR");
    return true;
  }
  if (out_dir->empty()) return fail("--out-dir needs a folder");
  if (line.stats) return fail("--stats goes with the rewrite of one article");
  if (line.batch_inputs.empty()) {
    if (!line.input_file) return fail("rewrite --out-dir needs FILEs or folders (not standard input)");
    line.batch_inputs.push_back(*line.input_file);
    line.input_file.reset();
  }
  for (const std::string& input : line.batch_inputs) {
    if (input == "-" || input.empty()) return fail("rewrite --out-dir takes FILEs or folders, not standard input");
  }
  line.command = Command::kRewriteBatch;
  line.out_dir = *out_dir;
  return true;
}

// Step 3: each setting from the command line first, then the environment,
// then its default; checks the values.
bool resolve_settings(const ScannedArguments& scanned, const EnvironmentLookup& env,
                      const std::string& program_dir, CommandLine& line, std::string* error) {
  // An empty environment value counts as unset.
  auto setting = [&](ValueOption option) -> std::optional<std::string> {
    if (const auto& given = scanned.values[static_cast<std::size_t>(option)]) return given;
    std::string_view variable = info(option).env;
    if (variable.empty()) return std::nullopt;
    auto value = env(std::string(variable));
    if (value && value->empty()) return std::nullopt;
    return value;
  };
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };

  Settings& settings = line.settings;
  if (auto dir = setting(ValueOption::kConfigDir)) {
    if (dir->empty()) return fail("--config-dir needs a folder");
    settings.config_dir = *dir;
  } else if (folder_is_writable(program_dir)) {
    settings.config_dir = program_dir;
  } else {
    settings.config_dir = user_config_dir(env);
  }
  if (auto url = setting(ValueOption::kTranslateUrl)) {
    if (!is_http_url(*url)) return fail("--translate-url must be an http:// or https:// URL: " + *url);
    settings.translate_url = *url;
  }
  if (auto url = setting(ValueOption::kServiceBaseUrl)) {
    if (!is_http_url(*url)) {
      return fail("--service-base-url must be an http:// or https:// URL: " + *url);
    }
    if (url->back() != '/') return fail("--service-base-url must end in \"/\": " + *url);
    settings.service_base_url = *url;
  }
  settings.site_address = setting(ValueOption::kSiteAddress).value_or("");
  if (auto file = setting(ValueOption::kScreenshot)) {
    if (line.command != Command::kWindow) return fail("--screenshot goes with the window only");
    if (file->empty()) return fail("--screenshot needs a file name");
    line.screenshot_file = *file;
  }
  if (auto tier = setting(ValueOption::kTier)) {
    if (*tier != "standard" && *tier != "advanced" && *tier != "premium" && *tier != "custom") {
      return fail("--tier must be standard, advanced, premium or custom: " + *tier);
    }
    settings.tier = *tier;
  }
  if (auto qps = setting(ValueOption::kQps)) {
    settings.requests_per_second = parse_rate(*qps);
    if (!settings.requests_per_second) return fail("--qps must be a number of requests a second above 0: " + *qps);
  }
  if (auto chars = setting(ValueOption::kMaxChars)) {
    auto value = parse_whole(*chars, 20, 1000000);
    if (!value) return fail("--max-chars must be a whole number from 20 to 1000000: " + *chars);
    settings.max_chars = static_cast<int>(*value);
  }
  if (auto seconds = setting(ValueOption::kRequestTimeout)) {
    auto value = parse_whole(*seconds, 1, 3600);
    if (!value) return fail("--request-timeout must be a whole number of seconds from 1 to 3600: " + *seconds);
    settings.request_timeout_seconds = static_cast<int>(*value);
  }
  if (auto tries = setting(ValueOption::kMaxTries)) {
    auto value = parse_whole(*tries, 1, 20);
    if (!value) return fail("--max-tries must be a whole number from 1 to 20: " + *tries);
    settings.max_tries = static_cast<int>(*value);
  }
  line.stats = scanned.flags[static_cast<std::size_t>(FlagOption::kStats)];
  line.json = scanned.flags[static_cast<std::size_t>(FlagOption::kJson)];

  const bool listing = line.command == Command::kHistoryList;
  const auto& search = scanned.values[static_cast<std::size_t>(ValueOption::kSearch)];
  const auto& limit = scanned.values[static_cast<std::size_t>(ValueOption::kLimit)];
  if ((search || limit) && !listing) return fail("--search and --limit go with history");
  if (line.json && !listing && line.command != Command::kHistoryShow && line.command != Command::kQuota &&
      line.command != Command::kRewrite) {
    return fail("--json goes with rewrite, history, history show and quota");
  }
  line.diff = scanned.flags[static_cast<std::size_t>(FlagOption::kDiff)];
  if (!resolve_rewrite_options(scanned, env, line, error)) return false;
  if (search && !search->empty()) line.history_search = search;
  const bool serving = line.command == Command::kServe;
  const auto& listen = scanned.values[static_cast<std::size_t>(ValueOption::kListen)];
  const auto& token = scanned.values[static_cast<std::size_t>(ValueOption::kToken)];
  const auto& queue = scanned.values[static_cast<std::size_t>(ValueOption::kQueue)];
  const auto& read_deadline = scanned.values[static_cast<std::size_t>(ValueOption::kReadDeadline)];
  const auto& connections = scanned.values[static_cast<std::size_t>(ValueOption::kMaxConnections)];
  const auto& client_connections = scanned.values[static_cast<std::size_t>(ValueOption::kMaxClientConnections)];
  if ((listen || token || queue || read_deadline || connections || client_connections) && !serving) {
    return fail("--listen, --token, --queue, --read-deadline, --max-connections and --max-client-connections "
                "go with serve");
  }
  if (serving) {
    if (auto address = setting(ValueOption::kListen)) line.serve.listen = *address;
    line.serve.token = setting(ValueOption::kToken);
    if (queue) {
      auto value = parse_whole(*queue, 0, 100000);
      if (!value) return fail("--queue must be a whole number from 0 to 100000: " + *queue);
      line.serve.queue_limit = static_cast<std::size_t>(*value);
    }
    if (read_deadline) {
      auto value = parse_whole(*read_deadline, 1, 3600);
      if (!value) return fail("--read-deadline must be a whole number of seconds from 1 to 3600: " + *read_deadline);
      line.serve.read_deadline_seconds = static_cast<int>(*value);
    }
    if (connections) {
      auto value = parse_whole(*connections, 1, 100000);
      if (!value) return fail("--max-connections must be a whole number from 1 to 100000: " + *connections);
      line.serve.max_connections = static_cast<std::size_t>(*value);
    }
    if (client_connections) {
      auto value = parse_whole(*client_connections, 1, 100000);
      if (!value) {
        return fail("--max-client-connections must be a whole number from 1 to 100000: " + *client_connections);
      }
      line.serve.max_client_connections = static_cast<std::size_t>(*value);
    }
  }
  if (limit) {
    auto value = parse_whole(*limit, 1, 1000000);
    if (!value) return fail("--limit needs a number from 1 to 1000000");
    line.history_limit = static_cast<int>(*value);
  }
  return true;
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args,
                                     const EnvironmentLookup& env,
                                     const std::string& program_dir) {
  ScannedArguments scanned;
  std::string error;
  if (!scan_arguments(args, scanned, &error)) return failure(std::move(error));

  CommandLineResult result;
  CommandLine& line = result.line;
  if (scanned.help || scanned.version) {
    line.command = scanned.help ? Command::kHelp : Command::kVersion;
    result.ok = true;
    return result;
  }
  if (!read_command(scanned.positional, line, &error) ||
      !resolve_settings(scanned, env, program_dir, line, &error) || !read_batch(scanned, line, &error)) {
    return failure(std::move(error));
  }
  if (!scanned.toolkit.empty()) {
    if (line.command != Command::kWindow) return failure(scanned.toolkit.front() + " goes with the window only");
    line.toolkit_arguments = std::move(scanned.toolkit);
  }
  result.ok = true;
  return result;
}

std::string usage_text() {
  return
      "Usage: yanzhou [OPTIONS]                 start the window\n"
      "       yanzhou [OPTIONS] rewrite [FILE]  rewrite FILE (or standard input) without a window\n"
      "       yanzhou [OPTIONS] rewrite FILE|FOLDER... --out-dir DIR [--force]\n"
      "                                         rewrite each file (a folder: its .txt, .html,\n"
      "                                         .htm, .md and .markdown files) into DIR under\n"
      "                                         its own name; results already in DIR are\n"
      "                                         skipped unless --force\n"
      "       yanzhou [OPTIONS] history [--search TEXT] [--limit N] [--json]\n"
      "                                         list the stored rewrites, newest first\n"
      "       yanzhou [OPTIONS] history show ID [--json] | history delete ID\n"
      "       yanzhou [OPTIONS] quota [--json]  characters billed this month to the AppID\n"
      "       yanzhou [OPTIONS] serve [--listen ADDRESS:PORT] [--token TOKEN] [--queue N]\n"
      "                               [--read-deadline S] [--max-connections N]\n"
      "                               [--max-client-connections N]\n"
      "                                         the local HTTP API: POST /api/rewrite\n"
      "       yanzhou [OPTIONS] credentials     enter the AppID and secret key (a terminal\n"
      "                                         asks; otherwise two lines of standard input)\n"
      "\n"
      "The article is rewritten by translating it from Chinese into English and back\n"
      "through the Baidu general text translation API, with the AppID and secret key\n"
      "kept in RegistrationKey.txt.\n"
      "\n"
      "Options (each may also be set by the environment variable named after it):\n"
      "  --config-dir DIR         folder of RegistrationKey.txt (YANZHOU_CONFIG_DIR);\n"
      "                           default: the program's folder, or\n"
      "                           $XDG_CONFIG_HOME/yanzhou when that is not writable\n"
      "  --translate-url URL      translation endpoint (YANZHOU_TRANSLATE_URL)\n"
      "  --service-base-url URL   base URL of the announcement service, ending in \"/\"\n"
      "                           (YANZHOU_SERVICE_BASE_URL); default: none, no fetches\n"
      "  --site-address URL       web-site address shown in the title (YANZHOU_SITE_ADDRESS)\n"
      "  --screenshot FILE.png    start the window, save it as a PNG image and exit\n"
      "  -qwindowgeometry WxH, -platform NAME, ...\n"
      "                           the window: Qt's own options, passed to Qt\n"
      "  --tier NAME              the account's tier (YANZHOU_TIER): standard (1 request\n"
      "                           a second, 1,000 characters a request; the default),\n"
      "                           advanced (10, 6,000), premium (100, 6,000)\n"
      "  --qps N                  requests a second, over the tier's (YANZHOU_QPS)\n"
      "  --max-chars N            characters a request, over the tier's (YANZHOU_MAX_CHARS)\n"
      "  --request-timeout S      seconds one request may take (YANZHOU_REQUEST_TIMEOUT;\n"
      "                           default 30)\n"
      "  --max-tries N            tries of a request that meets a passing fault\n"
      "                           (YANZHOU_MAX_TRIES; default 5)\n"
      "  --stats                  rewrite: one more line on standard error with the\n"
      "                           requests, retries, characters billed and time taken\n"
      "  --listen ADDRESS:PORT    serve: where to listen (YANZHOU_SERVE_LISTEN; default\n"
      "                           127.0.0.1:8787); an address other than loopback needs\n"
      "                           a token\n"
      "  --token TOKEN            serve: the token every rewrite must carry, as\n"
      "                           \"Authorization: Bearer TOKEN\" or the field token;\n"
      "                           prefer YANZHOU_SERVE_TOKEN: a command line is visible\n"
      "                           to every user of the machine\n"
      "  --queue N                serve: rewrites that may wait (default 64); more get\n"
      "                           503 with Retry-After\n"
      "  --read-deadline S        serve: seconds a client has to send a whole request,\n"
      "                           headers and body (default 10); a slower one gets 408\n"
      "  --max-connections N      serve: connections open at once (default 512)\n"
      "  --max-client-connections N\n"
      "                           serve: connections open at once from one address\n"
      "                           (default 128)\n"
      "  -h, --help               show this help and exit\n"
      "  -V, --version            show the version and exit\n"
      "\n"
      "rewrite reads UTF-8, UTF-16 with a byte-order mark, or GBK (up to 2000000\n"
      "characters), writes the result in UTF-8 to standard output and the character\n"
      "count to standard error.\n"
      "Exit status: 0 success, 1 a failed translation or a failed write of the\n"
      "result, 2 a usage error, input that cannot be read or taken, or no AppID or\n"
      "secret key yet (enter them with `yanzhou credentials`).\n"
      "A batch (--out-dir) exits 0 when every file was done or skipped, 1 when any\n"
      "failed, 2 on a usage error, 130 when stopped by Ctrl-C (finished results stay).\n";
}

std::string version_text() { return std::string("yanzhou ") + kVersion + "\n"; }

}  // namespace yz
