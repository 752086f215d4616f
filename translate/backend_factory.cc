/*
 * Turns engine names and environment-style settings into back-ends. Name parsing builds on
 * engine_from_name, which trims the name and compares it case-insensitively with engine_name.
 * engine_configs_from lays the set values over a base config, and make_backend builds the chosen
 * engine from that config, leaving Baidu to the caller's maker. Parse errors come back as Chinese
 * messages in EngineList.
 */
#include "translate/backend_factory.h"

#include <algorithm>
#include <charconv>

#include "text/ascii.h"
#include "translate/baidu_backend.h"

namespace yz {

namespace {

// engine_from_name tries the names in this order; an engine left out of this list can never be
// parsed from text.
constexpr EngineId kAllEngines[] = {EngineId::kBaidu, EngineId::kYoudao, EngineId::kTencent, EngineId::kOpenAi};

// A missing lookup, an unset name or an empty value leaves the field as it was, so an empty
// setting cannot clear a default.
void take(const SettingLookup& lookup, std::string_view name, std::string& field) {
  if (!lookup) return;
  std::optional<std::string> value = lookup(name);
  if (value && !value->empty()) field = std::move(*value);
}

// The names are joined by the Chinese enumeration comma for the error messages below.
std::string known_names() { return "baidu、youdao、tencent、openai"; }

}  // namespace

std::string_view engine_name(EngineId id) {
  switch (id) {
    case EngineId::kBaidu:
      return "baidu";
    case EngineId::kYoudao:
      return "youdao";
    case EngineId::kTencent:
      return "tencent";
    case EngineId::kOpenAi:
      return "openai";
  }
  // Reached only for a value outside the enum, such as one cast from an integer.
  return "baidu";
}

std::string engine_display_name(EngineId id) {
  switch (id) {
    case EngineId::kBaidu:
      return kBaiduName;
    case EngineId::kYoudao:
      return kYoudaoName;
    case EngineId::kTencent:
      return kTencentName;
    case EngineId::kOpenAi:
      return kOpenAiName;
  }
  return kBaiduName;
}

std::optional<EngineId> engine_from_name(std::string_view name) {
  name = trim_ascii_blanks(name);
  for (EngineId id : kAllEngines) {
    if (equal_ignoring_ascii_case(name, engine_name(id))) return id;
  }
  return std::nullopt;
}

EngineConfigs engine_configs_from(const SettingLookup& lookup, EngineConfigs base) {
  take(lookup, kEnvYoudaoUrl, base.youdao.url);
  take(lookup, kEnvYoudaoAppKey, base.youdao.app_key);
  take(lookup, kEnvYoudaoAppSecret, base.youdao.app_secret);
  take(lookup, kEnvTencentUrl, base.tencent.url);
  take(lookup, kEnvTencentSecretId, base.tencent.secret_id);
  take(lookup, kEnvTencentSecretKey, base.tencent.secret_key);
  take(lookup, kEnvTencentRegion, base.tencent.region);
  take(lookup, kEnvOpenAiBaseUrl, base.openai.base_url);
  take(lookup, kEnvOpenAiApiKey, base.openai.api_key);
  take(lookup, kEnvOpenAiModel, base.openai.model);
  // The value is read into a local first, so one that fails the checks leaves the base rate
  // unchanged; "0", "12x" and "200000" are all ignored.
  std::string per_minute;
  take(lookup, kEnvOpenAiRequestsPerMinute, per_minute);
  if (!per_minute.empty()) {
    int value = 0;
    auto [end, error] = std::from_chars(per_minute.data(), per_minute.data() + per_minute.size(), value);
    if (error == std::errc() && end == per_minute.data() + per_minute.size() && value >= 1 && value <= 100000) {
      base.openai.requests_per_minute = value;
    }
  }
  return base;
}

EngineList parse_engine_value(std::string_view value) {
  EngineList list;
  // Only a single name is accepted here; "youdao,tencent" is treated as one unknown name.
  if (auto id = engine_from_name(value)) {
    list.engines.push_back(*id);
  } else {
    list.error = "未知的翻译引擎“" + std::string(trim_ascii_blanks(value)) + "”，可选：" + known_names();
  }
  return list;
}

EngineList parse_fallback_value(std::string_view value) {
  EngineList list;
  if (trim_ascii_blanks(value).empty()) {
    list.error = "备用引擎列表为空，可选：" + known_names();
    return list;
  }
  // Each pass takes the text up to the next comma; when there is no comma, substr(0, npos) takes
  // the rest, and the loop ends after that item.
  while (true) {
    const std::size_t comma = value.find(',');
    const std::string_view item = trim_ascii_blanks(value.substr(0, comma));
    const auto id = engine_from_name(item);
    if (item.empty()) {
      list.error = "备用引擎列表中有空项";
    } else if (!id) {
      list.error = "未知的翻译引擎“" + std::string(item) + "”，可选：" + known_names();
    } else if (std::find(list.engines.begin(), list.engines.end(), *id) != list.engines.end()) {
      list.error = "备用引擎“" + std::string(item) + "”重复";
    }
    // Any error drops the engines already collected, so a failed list comes back empty.
    if (!list.error.empty()) {
      list.engines.clear();
      return list;
    }
    list.engines.push_back(*id);
    if (comma == std::string_view::npos) break;
    // Removing the prefix through the comma means "youdao," ends with an empty item, which fails.
    value.remove_prefix(comma + 1);
  }
  return list;
}

std::unique_ptr<TranslationBackend> make_backend(EngineId id, const EngineConfigs& configs,
                                                 const BaiduMaker& make_baidu) {
  switch (id) {
    case EngineId::kBaidu:
      // Without a maker there is no Baidu back-end, and the caller gets nullptr.
      return make_baidu ? make_baidu() : nullptr;
    case EngineId::kYoudao:
      return std::make_unique<YoudaoBackend>(configs.youdao);
    case EngineId::kTencent:
      return std::make_unique<TencentBackend>(configs.tencent);
    case EngineId::kOpenAi:
      return std::make_unique<OpenAiBackend>(configs.openai);
  }
  return nullptr;
}

}  // namespace yz
