/*
 * Reads and writes the engine settings file as JSON text. parse_engine_settings starts from
 * default EngineSettings and overwrites only the members it finds with the expected type,
 * recording the first problem as a Chinese message, while load_engine_settings first handles a
 * missing or unreadable file. engine_settings_json builds the text by hand in a fixed order, and
 * save_engine_settings hands that text to replace_file_contents, turning any exception into false.
 */
#include "core/engine_settings_file.h"

#include <algorithm>
#include <exception>

#include "translate/credentials_file.h"
#include "translate/utf8_json.h"

namespace yz {

namespace {

// A member that is missing or not a JSON string leaves the field at its default; no error is
// recorded.
void read_text(const Utf8Json& json, std::string_view path, std::string& field) {
  if (json.is_string(path)) field = json.text(path);
}

// Gives one indented string member of a nested object; `last` drops the trailing comma so the
// object's final member stays valid JSON.
std::string member(std::string_view name, const std::string& value, bool last = false) {
  return "    " + json_quote(name) + ": " + json_quote(value) + (last ? "\n" : ",\n");
}

}  // namespace

std::filesystem::path engine_settings_path(const std::filesystem::path& config_dir) {
  return config_dir / kEngineSettingsFileName;
}

EngineSettingsLoad parse_engine_settings(std::string_view json_utf8) {
  EngineSettingsLoad load;
  // found is set even when parsing fails below, so callers can tell a bad file from a missing one.
  load.found = true;
  Utf8Json json;
  if (!json.parse(json_utf8) || !json.is_object("")) {
    load.error = "引擎设置文件不是有效的 JSON，已使用默认设置";
    return load;
  }
  EngineSettings& s = load.settings;
  if (json.is_string("engine")) {
    const std::string name = json.text("engine");
    if (auto id = engine_from_name(name)) {
      s.engine = *id;
    } else {
      load.error = "引擎设置文件中的引擎“" + name + "”未知，已使用百度翻译";
    }
  }
  // A missing or non-array "fallback" gives zero iterations and an empty fallback list.
  const int count = json.is_array("fallback") ? json.size("fallback") : 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = json.text("fallback[" + std::to_string(i) + "]");
    const auto id = engine_from_name(name);
    if (!id) {
      // Only the first problem is kept: an unknown engine name above takes precedence over any
      // unknown fallback name.
      if (load.error.empty()) load.error = "引擎设置文件中的备用引擎“" + name + "”未知，已忽略";
      continue;
    }
    // Duplicates are dropped while the first-seen order is kept, so ["youdao", "youdao",
    // "tencent"] gives youdao, tencent.
    if (std::find(s.fallback.begin(), s.fallback.end(), *id) == s.fallback.end()) {
      s.fallback.push_back(*id);
    }
  }
  read_text(json, "youdao.url", s.configs.youdao.url);
  read_text(json, "youdao.app_key", s.configs.youdao.app_key);
  read_text(json, "youdao.app_secret", s.configs.youdao.app_secret);
  read_text(json, "tencent.url", s.configs.tencent.url);
  read_text(json, "tencent.secret_id", s.configs.tencent.secret_id);
  read_text(json, "tencent.secret_key", s.configs.tencent.secret_key);
  read_text(json, "tencent.region", s.configs.tencent.region);
  read_text(json, "openai.base_url", s.configs.openai.base_url);
  read_text(json, "openai.api_key", s.configs.openai.api_key);
  read_text(json, "openai.model", s.configs.openai.model);
  const std::string per_minute = json.text_or_literal("openai.requests_per_minute");
  if (!per_minute.empty()) {
    try {
      // std::stol reads a leading number, so "12abc" gives 12; text with no number, or one beyond
      // long, throws and is ignored.
      const long value = std::stol(per_minute);
      // Values outside 1..100000, such as "0", leave the default rate.
      if (value >= 1 && value <= 100000) s.configs.openai.requests_per_minute = static_cast<int>(value);
    } catch (const std::exception&) {
    }
  }
  return load;
}

EngineSettingsLoad load_engine_settings(const std::filesystem::path& file) {
  std::error_code ignored;
  // A missing file, or one whose existence cannot be checked, gives a default load with found
  // false and no error.
  if (!std::filesystem::exists(file, ignored)) return {};
  std::string text = read_file_text(file);
  // An empty file is treated the same as one that could not be read.
  if (text.empty()) {
    EngineSettingsLoad load;
    load.found = true;
    load.error = "无法读取引擎设置文件，已使用默认设置";
    return load;
  }
  return parse_engine_settings(text);
}

std::string engine_settings_json(const EngineSettings& settings) {
  const EngineConfigs& c = settings.configs;
  std::string out = "{\n";
  out += "  \"engine\": " + json_quote(engine_name(settings.engine)) + ",\n";
  out += "  \"fallback\": [";
  for (std::size_t i = 0; i < settings.fallback.size(); ++i) {
    if (i != 0) out += ", ";
    out += json_quote(engine_name(settings.fallback[i]));
  }
  out += "],\n";
  out += "  \"youdao\": {\n" + member("url", c.youdao.url) + member("app_key", c.youdao.app_key) +
         member("app_secret", c.youdao.app_secret, true) + "  },\n";
  out += "  \"tencent\": {\n" + member("url", c.tencent.url) + member("secret_id", c.tencent.secret_id) +
         member("secret_key", c.tencent.secret_key) + member("region", c.tencent.region, true) + "  },\n";
  out += "  \"openai\": {\n" + member("base_url", c.openai.base_url) + member("api_key", c.openai.api_key) +
         member("model", c.openai.model) +
         "    \"requests_per_minute\": " + std::to_string(c.openai.requests_per_minute) + "\n  }\n}\n";
  return out;
}

bool save_engine_settings(const std::filesystem::path& file, const EngineSettings& settings) {
  // Any exception from building or writing the text becomes false, so this call never throws.
  try {
    return replace_file_contents(file, engine_settings_json(settings));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace yz
