// UserSettings: what the user chose in the window that is not a key: the
// account's tier (and custom limits). Kept in settings.json in the
// configuration folder, apart from RegistrationKey.txt, whose format other
// programs read.
//
// Saving keeps every member of the file it does not know (written by a newer
// version or another feature), replaces the file atomically and leaves it
// readable by its owner only. A file that exists but cannot be read or
// parsed is reported and never saved over in that run. Errors are values.
#ifndef YANZHOU_CORE_USER_SETTINGS_H_
#define YANZHOU_CORE_USER_SETTINGS_H_

#include <filesystem>
#include <optional>
#include <string>

#include "core/settings.h"
#include "translate/account_tier.h"

namespace yz {

inline constexpr char kUserSettingsFileName[] = "settings.json";

struct UserSettings {
  std::string tier = "standard";  // "standard", "advanced", "premium" or "custom"
  // The custom tier's limits (also kept while another tier is chosen).
  double custom_requests_per_second = 1;
  int custom_max_chars = 1000;
  // Finished rewrites are kept in history.sqlite3 unless this is off.
  bool history_enabled = true;
  // Besides the user's terms, URLs, e-mail addresses, numbers with units and
  // Latin-letter words are kept as they are.
  bool auto_protect = true;
  // The main window's client size when it was last closed (its size before
  // it was maximised, if it was); 0 x 0: never remembered.
  int window_width = 0;
  int window_height = 0;
  bool window_maximized = false;
};

struct UserSettingsFile {
  UserSettings settings;
  // Empty when the file was read or is missing; else why it could not be
  // read, in Chinese, naming the file.
  std::string problem;
};

// config_dir (UTF-8 text) joined with kUserSettingsFileName: the path to
// open, and the same as UTF-8 text for messages.
std::filesystem::path user_settings_file(const std::string& config_dir);
std::string user_settings_path(const std::string& config_dir);
UserSettingsFile load_user_settings(const std::string& config_dir);
// False when the file could not be written, or when it exists but could not
// be read (it is left as it is).
bool save_user_settings(const std::string& config_dir, const UserSettings& settings);

// The account's limits: the command line and environment over the settings
// file over the standard tier.
AccountTier resolve_account_tier(const Settings& settings, const UserSettings& user);

}  // namespace yz

#endif  // YANZHOU_CORE_USER_SETTINGS_H_
