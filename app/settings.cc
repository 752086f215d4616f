#include "app/settings.h"

#include <unistd.h>

#include <string_view>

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

std::string join_path(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

bool folder_is_writable(const std::string& dir) {
  return !dir.empty() && access(dir.c_str(), W_OK | X_OK) == 0;
}

struct OptionSpec {
  std::string_view name;
  std::string_view env;
};

constexpr OptionSpec kConfigDir{"--config-dir", "YANZHOU_CONFIG_DIR"};
constexpr OptionSpec kTranslateUrl{"--translate-url", "YANZHOU_TRANSLATE_URL"};
constexpr OptionSpec kServiceBaseUrl{"--service-base-url", "YANZHOU_SERVICE_BASE_URL"};
constexpr OptionSpec kSiteAddress{"--site-address", "YANZHOU_SITE_ADDRESS"};
constexpr OptionSpec kScreenshot{"--screenshot", ""};
constexpr OptionSpec kValueOptions[] = {kConfigDir, kTranslateUrl, kServiceBaseUrl,
                                        kSiteAddress, kScreenshot};

CommandLineResult failure(std::string message) {
  CommandLineResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

std::string Settings::credentials_path() const {
  return credentials_file_path(config_dir).string();
}

bool ensure_config_dir(const Settings& settings) {
  std::error_code error;
  std::filesystem::create_directories(settings.config_dir, error);
  return std::filesystem::is_directory(settings.config_dir, error);
}

std::string user_config_dir(const EnvironmentLookup& env) {
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    return join_path(*xdg, "yanzhou");
  }
  std::string home = env("HOME").value_or("");
  if (home.empty()) home = "/tmp";
  return join_path(join_path(home, ".config"), "yanzhou");
}

CommandLineResult parse_command_line(const std::vector<std::string>& args,
                                     const EnvironmentLookup& env,
                                     const std::string& program_dir) {
  std::optional<std::string> values[std::size(kValueOptions)];
  std::vector<std::string> positional;
  bool help = false, version = false, options_ended = false;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg == "-" || !starts_with(arg, "-")) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    if (arg == "--version" || arg == "-V") {
      version = true;
      continue;
    }
    bool matched = false;
    for (size_t k = 0; k < std::size(kValueOptions); ++k) {
      std::string_view name = kValueOptions[k].name;
      if (arg == name) {
        if (i + 1 >= args.size()) return failure("option " + std::string(name) + " needs a value");
        values[k] = args[++i];
        matched = true;
      } else if (starts_with(arg, std::string(name) + "=")) {
        values[k] = arg.substr(name.size() + 1);
        matched = true;
      }
      if (matched) break;
    }
    if (!matched) return failure("unknown option " + arg + " (try --help)");
  }

  CommandLineResult result;
  CommandLine& line = result.line;
  if (help) {
    line.command = Command::kHelp;
    result.ok = true;
    return result;
  }
  if (version) {
    line.command = Command::kVersion;
    result.ok = true;
    return result;
  }

  if (!positional.empty()) {
    if (positional[0] != "rewrite") return failure("unknown command " + positional[0] + " (try --help)");
    if (positional.size() > 2) return failure("rewrite takes at most one FILE");
    line.command = Command::kRewrite;
    if (positional.size() == 2 && positional[1] != "-") line.input_file = positional[1];
  }

  // Command line first, then the environment; an empty value counts as unset.
  auto setting = [&](size_t k) -> std::optional<std::string> {
    if (values[k]) return values[k];
    if (kValueOptions[k].env.empty()) return std::nullopt;
    auto value = env(std::string(kValueOptions[k].env));
    if (value && value->empty()) return std::nullopt;
    return value;
  };

  Settings& settings = line.settings;
  if (auto dir = setting(0)) {
    if (dir->empty()) return failure("--config-dir needs a folder");
    settings.config_dir = *dir;
  } else if (folder_is_writable(program_dir)) {
    settings.config_dir = program_dir;
  } else {
    settings.config_dir = user_config_dir(env);
  }
  if (auto url = setting(1)) {
    if (!is_http_url(*url)) return failure("--translate-url must be an http:// or https:// URL: " + *url);
    settings.translate_url = *url;
  }
  if (auto url = setting(2)) {
    if (!is_http_url(*url)) return failure("--service-base-url must be an http:// or https:// URL: " + *url);
    if (url->back() != '/') return failure("--service-base-url must end in \"/\": " + *url);
    settings.service_base_url = *url;
  }
  settings.site_address = setting(3).value_or("");
  if (auto file = setting(4)) {
    if (line.command == Command::kRewrite) return failure("--screenshot cannot be used with rewrite");
    if (file->empty()) return failure("--screenshot needs a file name");
    line.screenshot_file = *file;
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
      "rewrite reads UTF-8, UTF-16 with a byte-order mark, or GBK (up to 2000000\n"
      "characters), writes the result in UTF-8 to standard output and the character\n"
      "count to standard error.\n"
      "Exit status: 0 success, 1 a failed translation or a failed write of the\n"
      "result, 2 a usage error or input that cannot be read or taken.\n";
}

std::string version_text() { return "yanzhou 2.36\n"; }

}  // namespace yz
