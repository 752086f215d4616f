#include "cli/command_line.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>

#include "core/article_input.h"
#include "core/settings.h"
#include "core/user_settings.h"
#include "core/version.h"
#include "platform/file_io.h"
#include "rewrite/article_format.h"
#include "rewrite/protected_terms.h"
#include "rewrite/route.h"
#include "translate/credentials_file.h"

namespace yz {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_http_url(std::string_view url) {
  return (starts_with(url, "http://") && url.size() > 7) || (starts_with(url, "https://") && url.size() > 8);
}

// The program's folder holds the configuration only where a user put the
// program: a folder of installed programs is writable by root alone, and
// keys or history written there would be the system's, not the user's.
bool folder_holds_settings(const std::string& dir) {
#ifdef _WIN32
  // A copy unpacked with its settings beside it keeps them there (a copy
  // carried on a USB stick); an installed one, in a folder users cannot
  // write, uses %APPDATA%.
  if (dir.empty()) return false;
  std::error_code error;
  const std::filesystem::path folder = path_from_utf8(dir);
  return std::filesystem::is_regular_file(folder / kCredentialsFileName, error) ||
         std::filesystem::is_regular_file(folder / kUserSettingsFileName, error);
#endif
  if (dir.empty() || starts_with(dir, "/usr/") || dir == "/usr" || dir == "/bin" || dir == "/sbin") {
    return false;
  }
  return access(dir.c_str(), W_OK | X_OK) == 0;
}

constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::kVersion) + 1;

// The toolkit's own options (one dash), passed through to the window: those
// that take a value and those that do not. Any other one-dash word is an
// unknown option as before.
constexpr std::string_view kToolkitValueOptions[] = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",  "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-display", "-geometry",
    "-style",       "-stylesheet",         "-title",         "-name"};
constexpr std::string_view kToolkitFlagOptions[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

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

CommandLineResult failure(std::string message) {
  CommandLineResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

namespace {

// The command line split into its words: each option's value as given ("" for
// a flag that is there), and the rest.
struct ScannedArguments {
  std::optional<std::string> values[kOptionCount];
  std::vector<std::string> positional;
  std::vector<std::string> toolkit;  // the toolkit's options with their values

  const std::optional<std::string>& operator[](OptionId option) const {
    return values[static_cast<std::size_t>(option)];
  }
  bool has(OptionId option) const { return (*this)[option].has_value(); }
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
        *error = "选项 " + arg + " 需要一个值";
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

// Step 1: sorts the words. An unknown option, a value option without its
// value or a flag given a value is an error (its message in *error).
bool scan_arguments(const std::vector<std::string>& args, ScannedArguments& scanned, std::string* error) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && !starts_with(arg, "--") && scan_toolkit_option(args, i, scanned, error)) {
      if (!error->empty()) return false;
      continue;
    }
    if (options_ended || arg == "-" || !starts_with(arg, "-")) {
      scanned.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = starts_with(arg, "--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionInfo* option = find_option(name);
    if (option == nullptr) {
      *error = "未知的选项 " + name + "（查看帮助：yanzhou --help）";
      return false;
    }
    std::optional<std::string>& value = scanned.values[static_cast<std::size_t>(option->id)];
    if (option->kind == ValueKind::kNone) {
      if (equals != std::string::npos) {
        *error = "选项 " + name + " 不带值";
        return false;
      }
      value = "";
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = "选项 " + name + " 需要一个值（" + std::string(option->value) + "）";
      return false;
    }
  }
  return true;
}

// Step 2: the command and its arguments from the words that are not options.
bool read_command(const std::vector<std::string>& positional, CommandLine& line, std::string* error) {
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
      return fail("history 后面只能是 show 编号 或 delete 编号，不能是 " + positional[1] +
                  "（查看帮助：yanzhou history --help）");
    }
    auto id =
        positional.size() == 3 ? parse_whole(positional[2], 1, std::numeric_limits<long long>::max()) : std::nullopt;
    if (!id) return fail("history " + positional[1] + " 需要一个记录编号（正整数）");
    line.history_id = *id;
    return true;
  }
  for (const auto& [word, value] : {std::pair{"quota", Command::kQuota}, std::pair{"serve", Command::kServe},
                                    std::pair{"credentials", Command::kCredentials}}) {
    if (command != word) continue;
    if (positional.size() > 1) return fail(command + " 不带参数：" + positional[1]);
    line.command = value;
    return true;
  }
  if (command != "rewrite") return fail("未知的命令 " + command + "（查看帮助：yanzhou --help）");
  line.command = Command::kRewrite;
  if (positional.size() > 2) {
    // Settled with --out-dir in read_batch: several files are a batch.
    line.batch_inputs.assign(positional.begin() + 1, positional.end());
    return true;
  }
  if (positional.size() == 2 && positional[1] != "-") line.input_file = positional[1];
  return true;
}

// Step 3: an option that belongs to some commands only is refused with the
// others (the settings of the run go with every command).
bool check_option_places(const ScannedArguments& scanned, Command command, std::string* error) {
  for (const OptionInfo& option : option_table()) {
    if (!scanned.has(option.id) || option.everywhere || (option.commands & command_bit(command)) != 0) continue;
    *error = std::string(option.name) + " 只能用于 " + command_names(option.commands);
    return false;
  }
  return true;
}

// A setting's value: the command line's, else its environment variable's
// (an empty value counts as unset), else nothing.
std::optional<std::string> setting_value(const ScannedArguments& scanned, const EnvironmentLookup& env,
                                         OptionId option) {
  if (scanned.has(option)) return scanned[option];
  std::string_view variable = option_info(option).env;
  if (variable.empty()) return std::nullopt;
  auto value = env(std::string(variable));
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The option's text, when given, as a whole number in [low, high] into
// `out` (an int, a size or an optional int); false, with the message in
// *error, for any other text. `unit` ends the message ("整数").
template <typename Number>
bool read_whole(OptionId option, const std::optional<std::string>& text, long long low, long long high,
                std::string_view unit, Number& out, std::string* error) {
  if (!text) return true;
  auto value = parse_whole(*text, low, high);
  if (!value) {
    *error = std::string(option_info(option).name) + " 必须是 " + std::to_string(low) + " 到 " + std::to_string(high) +
             " 之间的" + std::string(unit) + "：" + *text;
    return false;
  }
  out = static_cast<Number>(*value);
  return true;
}

// The rewrite's own options: engines, protected terms, route, format.
bool resolve_rewrite_options(const ScannedArguments& scanned, const EnvironmentLookup& env, CommandLine& line,
                             std::string* error) {
  auto from_env = [&](OptionId option) { return setting_value(scanned, env, option); };
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };
  Settings& settings = line.settings;
  if (auto value = from_env(OptionId::kEngine)) {
    EngineList list = parse_engine_value(*value);
    if (!list.error.empty()) return fail("--engine：" + list.error);
    settings.engines = list.engines;
  }
  if (auto value = from_env(OptionId::kFallback)) {
    EngineList list = parse_fallback_value(*value);
    if (!list.error.empty()) return fail("--fallback：" + list.error);
    settings.fallback = list.engines;
  }
  for (const char* name :
       {kEnvYoudaoUrl, kEnvYoudaoAppKey, kEnvYoudaoAppSecret, kEnvTencentUrl, kEnvTencentSecretId, kEnvTencentSecretKey,
        kEnvTencentRegion, kEnvOpenAiBaseUrl, kEnvOpenAiApiKey, kEnvOpenAiModel, kEnvOpenAiRequestsPerMinute}) {
    if (auto value = env(name); value && !value->empty()) settings.engine_environment.emplace_back(name, *value);
  }
  line.diff = scanned.has(OptionId::kDiff);
  if (const auto& terms = scanned[OptionId::kProtect]) line.protect = parse_term_option(*terms);
  if (const auto& file = scanned[OptionId::kProtectFile]) {
    const ArticleBytes read = read_article_file(*file);
    if (!read.ok) return fail("无法读取 " + *file + "：" + read.error);
    line.protect = merge_term_lists(line.protect, parse_term_list(read.bytes));
  }
  if (scanned.has(OptionId::kStrength) && scanned.has(OptionId::kRoute)) {
    return fail("--strength 和 --route 不能同时使用");
  }
  if (const auto& strength = scanned[OptionId::kStrength]) {
    RouteParse parsed = parse_strength(*strength);
    if (!parsed.ok()) return fail("--strength：" + parsed.error);
    line.strength = std::stoi(*strength);
    line.route = parsed.codes;
  }
  if (const auto& route = scanned[OptionId::kRoute]) {
    RouteParse parsed = parse_route(*route);
    if (!parsed.ok()) return fail("--route：" + parsed.error);
    line.route = parsed.codes;
  }
  if (const auto& format = scanned[OptionId::kFormat]) {
    if (!parse_article_format(*format)) return fail("--format 只能是 text、html 或 markdown：" + *format);
    line.format = *format;
  }
  return true;
}

// Step 4b: `rewrite` with --out-dir is a batch of files and folders.
bool read_batch(const ScannedArguments& scanned, CommandLine& line, std::string* error) {
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };
  const auto& out_dir = scanned[OptionId::kOutDir];
  line.force = scanned.has(OptionId::kForce);
  if (line.command != Command::kRewrite) return true;
  if (!out_dir) {
    if (!line.batch_inputs.empty()) return fail("rewrite 只有带 --out-dir 文件夹 时才能改写多个文件");
    if (line.force) return fail("--force 只能与 rewrite --out-dir 文件夹 一起使用");
    return true;
  }
  if (out_dir->empty()) return fail("--out-dir 需要一个文件夹");
  if (line.stats) return fail("--stats 只能用于改写一篇文章，不能用于批量改写");
  if (line.batch_inputs.empty()) {
    if (!line.input_file) return fail("rewrite --out-dir 需要文件或文件夹（不能读取标准输入）");
    line.batch_inputs.push_back(*line.input_file);
    line.input_file.reset();
  }
  for (const std::string& input : line.batch_inputs) {
    if (input == "-" || input.empty()) return fail("rewrite --out-dir 只接受文件或文件夹，不能读取标准输入");
  }
  line.command = Command::kRewriteBatch;
  line.out_dir = *out_dir;
  return true;
}

// Where the configuration lives and which addresses the run talks to.
bool resolve_locations(const ScannedArguments& scanned, const EnvironmentLookup& env, const std::string& program_dir,
                       CommandLine& line, std::string* error) {
  auto setting = [&](OptionId option) { return setting_value(scanned, env, option); };
  auto fail = [&](std::string message) {
    *error = std::move(message);
    return false;
  };
  Settings& settings = line.settings;
  if (auto dir = setting(OptionId::kConfigDir)) {
    if (dir->empty()) return fail("--config-dir 需要一个文件夹");
    settings.config_dir = *dir;
  } else if (folder_holds_settings(program_dir)) {
    settings.config_dir = program_dir;
  } else {
    settings.config_dir = user_config_dir(env);
  }
  if (auto url = setting(OptionId::kTranslateUrl)) {
    if (!is_http_url(*url)) return fail("--translate-url 必须是 http:// 或 https:// 开头的网址：" + *url);
    settings.translate_url = *url;
  }
  if (auto url = setting(OptionId::kServiceBaseUrl)) {
    if (!is_http_url(*url)) {
      return fail("--service-base-url 必须是 http:// 或 https:// 开头的网址：" + *url);
    }
    if (url->back() != '/') return fail("--service-base-url 必须以 \"/\" 结尾：" + *url);
    settings.service_base_url = *url;
  }
  settings.site_address = setting(OptionId::kSiteAddress).value_or("");
  if (auto file = setting(OptionId::kScreenshot)) {
    if (file->empty()) return fail("--screenshot 需要一个文件名");
    line.screenshot_file = *file;
  }
  return true;
}

// The account's tier and the limits of its requests.
bool resolve_account_limits(const ScannedArguments& scanned, const EnvironmentLookup& env, Settings& settings,
                            std::string* error) {
  auto setting = [&](OptionId option) { return setting_value(scanned, env, option); };
  if (auto tier = setting(OptionId::kTier)) {
    if (*tier != "standard" && *tier != "advanced" && *tier != "premium" && *tier != "custom") {
      *error = "--tier 只能是 standard、advanced、premium 或 custom：" + *tier;
      return false;
    }
    settings.tier = *tier;
  }
  if (auto qps = setting(OptionId::kQps)) {
    settings.requests_per_second = parse_rate(*qps);
    if (!settings.requests_per_second) {
      *error = "--qps 必须是大于 0 的每秒请求数：" + *qps;
      return false;
    }
  }
  return read_whole(OptionId::kMaxChars, setting(OptionId::kMaxChars), 20, 1000000, "整数", settings.max_chars,
                    error) &&
         read_whole(OptionId::kRequestTimeout, setting(OptionId::kRequestTimeout), 1, 3600, "整数秒数",
                    settings.request_timeout_seconds, error) &&
         read_whole(OptionId::kMaxTries, setting(OptionId::kMaxTries), 1, 20, "整数", settings.max_tries, error);
}

// `serve`'s address, token, queue and connection limits.
bool resolve_serve_options(const ScannedArguments& scanned, const EnvironmentLookup& env, ServeOptions& serve,
                           std::string* error) {
  if (auto address = setting_value(scanned, env, OptionId::kListen)) serve.listen = *address;
  serve.token = setting_value(scanned, env, OptionId::kToken);
  return read_whole(OptionId::kQueue, scanned[OptionId::kQueue], 0, 100000, "整数", serve.queue_limit, error) &&
         read_whole(OptionId::kReadDeadline, scanned[OptionId::kReadDeadline], 1, 3600, "整数秒数",
                    serve.read_deadline_seconds, error) &&
         read_whole(OptionId::kMaxConnections, scanned[OptionId::kMaxConnections], 1, 100000, "整数",
                    serve.max_connections, error) &&
         read_whole(OptionId::kMaxClientConnections, scanned[OptionId::kMaxClientConnections], 1, 100000, "整数",
                    serve.max_client_connections, error);
}

// The history commands' search and limit.
bool resolve_history_options(const ScannedArguments& scanned, CommandLine& line, std::string* error) {
  if (const auto& search = scanned[OptionId::kSearch]; search && !search->empty()) line.history_search = search;
  return read_whole(OptionId::kLimit, scanned[OptionId::kLimit], 1, 1000000, "整数", line.history_limit, error);
}

// Step 4: each setting from the command line first, then the environment,
// then its default; checks the values.
bool resolve_settings(const ScannedArguments& scanned, const EnvironmentLookup& env, const std::string& program_dir,
                      CommandLine& line, std::string* error) {
  if (!resolve_locations(scanned, env, program_dir, line, error) ||
      !resolve_account_limits(scanned, env, line.settings, error)) {
    return false;
  }
  line.stats = scanned.has(OptionId::kStats);
  line.json = scanned.has(OptionId::kJson);
  if (!resolve_rewrite_options(scanned, env, line, error)) return false;
  if (line.command == Command::kServe && !resolve_serve_options(scanned, env, line.serve, error)) return false;
  return resolve_history_options(scanned, line, error);
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args, const EnvironmentLookup& env,
                                     const std::string& program_dir) {
  ScannedArguments scanned;
  std::string error;
  if (!scan_arguments(args, scanned, &error)) return failure(std::move(error));

  CommandLineResult result;
  CommandLine& line = result.line;
  if (scanned.has(OptionId::kHelp)) {
    // The help of the command word, whatever follows it.
    if (!scanned.positional.empty()) {
      const CommandInfo* topic = find_command(scanned.positional[0]);
      if (topic == nullptr || topic->name.empty()) {
        return failure("未知的命令 " + scanned.positional[0] + "（查看帮助：yanzhou --help）");
      }
      line.help_topic = std::string(topic->name);
    }
    line.command = Command::kHelp;
    result.ok = true;
    return result;
  }
  if (scanned.has(OptionId::kVersion)) {
    line.command = Command::kVersion;
    result.ok = true;
    return result;
  }
  if (!read_command(scanned.positional, line, &error) || !check_option_places(scanned, line.command, &error) ||
      !resolve_settings(scanned, env, program_dir, line, &error) || !read_batch(scanned, line, &error)) {
    return failure(std::move(error));
  }
  if (!scanned.toolkit.empty()) {
    if (line.command != Command::kWindow) return failure(scanned.toolkit.front() + " 只能用于 窗口（Qt 的选项）");
    line.toolkit_arguments = std::move(scanned.toolkit);
  }
  result.ok = true;
  return result;
}

std::string version_text() { return std::string("yanzhou ") + kVersion + "\n"; }

}  // namespace yz
