// The engine settings file: which engine rewrites, the fallback order, and
// the fields of every engine but Baidu (whose keys stay in the credentials
// file), kept as engines.json in the configuration folder.
//
// The file holds secrets in the clear (the program must send them), so it is
// written owner-only (0600) and atomically: a new file beside it, flushed,
// renamed over the old one. Failures are values; nothing here throws, and
// no secret is ever put into an error text.
#ifndef YANZHOU_CORE_ENGINE_SETTINGS_FILE_H_
#define YANZHOU_CORE_ENGINE_SETTINGS_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "translate/backend_factory.h"

namespace yz {

inline constexpr char kEngineSettingsFileName[] = "engines.json";

struct EngineSettings {
  EngineId engine = EngineId::kBaidu;
  std::vector<EngineId> fallback;  // tried in order after `engine` fails for good
  EngineConfigs configs;
};

std::filesystem::path engine_settings_path(const std::filesystem::path& config_dir);

struct EngineSettingsLoad {
  EngineSettings settings;  // the defaults for every field not read
  bool found = false;       // the file exists
  std::string error;        // Chinese, when it exists but could not be used
};

// A missing file gives the defaults and no error. A file that is not the
// settings JSON gives the defaults and an error; unknown members are
// ignored, and so are an unknown engine name and unknown fallback names
// (each noted in the error).
EngineSettingsLoad load_engine_settings(const std::filesystem::path& file);
EngineSettingsLoad parse_engine_settings(std::string_view json_utf8);

// The settings as the file's JSON text (UTF-8, one member a line).
std::string engine_settings_json(const EngineSettings& settings);

// Replaces the file (see the header comment); false when it could not.
bool save_engine_settings(const std::filesystem::path& file, const EngineSettings& settings);

}  // namespace yz

#endif  // YANZHOU_CORE_ENGINE_SETTINGS_FILE_H_
