/*
 * Works out where the program's configuration folder is and the credentials file inside it.
 * Settings keeps the folder as UTF-8 text and turns it into a path on demand; the credentials
 * path, as path or text, always derives from that folder. ensure_config_dir creates the folder,
 * and user_config_dir picks a per-user folder from environment variables read through the given
 * lookup.
 */
#include "core/settings.h"

#include <filesystem>
#include <string_view>

#include "platform/file_io.h"
#include "translate/credentials_file.h"

namespace yz {
namespace {

// Joins with one '/': an empty dir gives just the name, and a trailing slash is not doubled, so
// "/home/a/" and "x" give "/home/a/x".
std::string join_path(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

std::filesystem::path Settings::config_folder() const { return path_from_utf8(config_dir); }

std::filesystem::path Settings::credentials_file() const { return credentials_file_path(config_folder()); }

std::string Settings::credentials_path() const { return path_to_utf8(credentials_file()); }

bool ensure_config_dir(const Settings& settings) {
  std::error_code error;
  const std::filesystem::path folder = settings.config_folder();
  std::filesystem::create_directories(folder, error);
  // create_directories reports false for a folder that already exists, so the result comes from
  // is_directory, which is true both then and after a fresh create.
  return std::filesystem::is_directory(folder, error);
}

std::string user_config_dir(const EnvironmentLookup& env) {
#ifdef _WIN32
  // %APPDATA% (the roaming profile, which follows the user between
  // machines), else the same folder under %USERPROFILE%.
  if (auto appdata = env("APPDATA"); appdata && !appdata->empty()) return *appdata + "\\yanzhou";
  if (auto profile = env("USERPROFILE"); profile && !profile->empty()) {
    return *profile + "\\AppData\\Roaming\\yanzhou";
  }
  return "yanzhou";
#endif
  // The Windows branch above always returns. Elsewhere, a relative XDG_CONFIG_HOME is ignored and
  // the HOME fallback is used.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    return join_path(*xdg, "yanzhou");
  }
  std::string home = env("HOME").value_or("");
  // With HOME unset or empty the folder becomes /tmp/.config/yanzhou.
  if (home.empty()) home = "/tmp";
  return join_path(join_path(home, ".config"), "yanzhou");
}

}  // namespace yz
