/*
 * Turns the program's arguments and environment into a CommandLine in three steps. scan_arguments
 * sorts the words into value options, flags and positional words; read_command picks the command
 * and its file from the positional words; resolve_settings fills the Settings, taking each value
 * from the command line, then its environment variable, then a default. read_command must run
 * before resolve_settings, because the --screenshot check reads the command it sets. A --help or
 * --version word ends parsing right after the scan, and every failure comes back as a
 * CommandLineResult with ok false and a one-line message. The file also holds the
 * configuration-folder helpers and the help and version texts.
 */
#include "app/settings.h"

#include <unistd.h>

#include <string_view>

#include "app/version.h"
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

// Example: ("/home/u", ".config") gives "/home/u/.config", and ("/x/", "yanzhou") gives
// "/x/yanzhou". An empty dir gives the name alone, which is a relative path.
std::string join_path(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// Write and search permission are both needed to create a file inside the folder. access() checks
// them with the real user and group ids, and an empty path is never writable.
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
enum class ValueOption { kConfigDir, kTranslateUrl, kServiceBaseUrl, kSiteAddress, kScreenshot };

// Each row's index is its ValueOption's value, which is how info() and ScannedArguments::values
// find a row; the screenshot row has no variable.
constexpr OptionInfo kValueOptions[] = {
    {"--config-dir", "YANZHOU_CONFIG_DIR"},
    {"--translate-url", "YANZHOU_TRANSLATE_URL"},
    {"--service-base-url", "YANZHOU_SERVICE_BASE_URL"},
    {"--site-address", "YANZHOU_SITE_ADDRESS"},
    {"--screenshot", ""},
};
constexpr std::size_t kValueOptionCount = std::size(kValueOptions);
// Checks only that the enum's last member matches the table's length; keeping the two lists in the
// same order is left to whoever edits them.
static_assert(static_cast<std::size_t>(ValueOption::kScreenshot) + 1 == kValueOptionCount);

const OptionInfo& info(ValueOption option) {
  return kValueOptions[static_cast<std::size_t>(option)];
}

// ok keeps its default of false.
CommandLineResult failure(std::string message) {
  CommandLineResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

std::string Settings::credentials_path() const {
  return credentials_file_path(config_dir).string();
}

// The error_code keeps both calls from throwing. A path that already exists as a plain file makes
// create_directories fail and is_directory return false.
bool ensure_config_dir(const Settings& settings) {
  std::error_code error;
  std::filesystem::create_directories(settings.config_dir, error);
  return std::filesystem::is_directory(settings.config_dir, error);
}

std::string user_config_dir(const EnvironmentLookup& env) {
  // A relative XDG_CONFIG_HOME is ignored as if unset. Example: with it unset and HOME=/home/u the
  // result is "/home/u/.config/yanzhou"; with HOME unset or empty it is "/tmp/.config/yanzhou".
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    return join_path(*xdg, "yanzhou");
  }
  std::string home = env("HOME").value_or("");
  if (home.empty()) home = "/tmp";
  return join_path(join_path(home, ".config"), "yanzhou");
}

namespace {

// The command line split into its words: option values, flags, and the rest.
struct ScannedArguments {
  // Indexed like kValueOptions; a later occurrence of the same option overwrites an earlier one.
  std::optional<std::string> values[kValueOptionCount];
  std::vector<std::string> positional;
  bool help = false;
  bool version = false;
};

// Step 1: sorts the words. An unknown option or a value option without its
// value is an error (its message in *error).
bool scan_arguments(const std::vector<std::string>& args, ScannedArguments& scanned,
                    std::string* error) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is the standard-input file name, not an option, and after "--" every word is
    // positional even when it starts with "-".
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
      for (std::size_t k = 0; k < kValueOptionCount && !matched; ++k) {
        std::string_view name = kValueOptions[k].name;
        // The separate form takes the next word whatever it is, so "--config-dir --help" sets the
        // folder to "--help". The "=" form may give an empty value, which resolve_settings then
        // judges.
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

// Step 2: the command and its file from the words that are not options.
bool read_command(const std::vector<std::string>& positional, CommandLine& line,
                  std::string* error) {
  // No positional words leaves the default command, the window.
  if (positional.empty()) return true;
  if (positional[0] != "rewrite") {
    *error = "unknown command " + positional[0] + " (try --help)";
    return false;
  }
  if (positional.size() > 2) {
    *error = "rewrite takes at most one FILE";
    return false;
  }
  line.command = Command::kRewrite;
  // "-" leaves input_file unset, which stands for standard input.
  if (positional.size() == 2 && positional[1] != "-") line.input_file = positional[1];
  return true;
}

// Step 3: each setting from the command line first, then the environment,
// then its default; checks the values.
bool resolve_settings(const ScannedArguments& scanned, const EnvironmentLookup& env,
                      const std::string& program_dir, CommandLine& line, std::string* error) {
  // An empty environment value counts as unset.
  auto setting = [&](ValueOption option) -> std::optional<std::string> {
    // A command-line value wins even when it is empty, so "--config-dir=" fails below, while an
    // empty YANZHOU_CONFIG_DIR falls through to the default.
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
  // Taken as given without any check; empty when neither source sets it.
  settings.site_address = setting(ValueOption::kSiteAddress).value_or("");
  if (auto file = setting(ValueOption::kScreenshot)) {
    // This relies on read_command having already set the command.
    if (line.command == Command::kRewrite) return fail("--screenshot cannot be used with rewrite");
    if (file->empty()) return fail("--screenshot needs a file name");
    line.screenshot_file = *file;
  }
  return true;
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args,
                                     const EnvironmentLookup& env,
                                     const std::string& program_dir) {
  ScannedArguments scanned;
  std::string error;
  // Scan errors come before --help is looked at, so "--help --bogus" still fails.
  if (!scan_arguments(args, scanned, &error)) return failure(std::move(error));

  CommandLineResult result;
  CommandLine& line = result.line;
  // Help and version return here, before the command and the settings are checked, so "--help
  // rewrite a b" succeeds; when both are given, help wins.
  if (scanned.help || scanned.version) {
    line.command = scanned.help ? Command::kHelp : Command::kVersion;
    result.ok = true;
    return result;
  }
  if (!read_command(scanned.positional, line, &error) ||
      !resolve_settings(scanned, env, program_dir, line, &error)) {
    return failure(std::move(error));
  }
  result.ok = true;
  return result;
}

std::string usage_text() {
  return
      "Usage: yanzhou [OPTIONS]                 start the window\n"
      "       yanzhou [OPTIONS] rewrite [FILE]  rewrite FILE (or standard input) without a window\n"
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
      "  -h, --help               show this help and exit\n"
      "  -V, --version            show the version and exit\n"
      "\n"
      "rewrite reads UTF-8 (or GBK when the bytes are not UTF-8), writes the result\n"
      "in UTF-8 to standard output and the character count to standard error.\n"
      "Exit status: 0 success, 1 a failed translation, 2 a usage error or an\n"
      "unreadable file.\n";
}

std::string version_text() { return std::string("yanzhou ") + kVersion + "\n"; }

}  // namespace yz
