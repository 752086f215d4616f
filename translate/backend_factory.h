// The engines a rewrite can use: their names, their settings read from an
// environment-like lookup, the --engine and --fallback values, and making a
// back-end for a name.
//
// The Baidu back-end is not made here (its keys live in the credentials file
// the caller owns): make_backend() calls the caller's BaiduMaker for it, and
// gives nullptr when there is none. Failures are values.
#ifndef YANZHOU_TRANSLATE_BACKEND_FACTORY_H_
#define YANZHOU_TRANSLATE_BACKEND_FACTORY_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "translate/openai_backend.h"
#include "translate/tencent_backend.h"
#include "translate/translation_backend.h"
#include "translate/youdao_backend.h"

namespace yz {

enum class EngineId { kBaidu, kYoudao, kTencent, kOpenAi };

// "baidu", "youdao", "tencent", "openai".
std::string_view engine_name(EngineId id);
// 百度翻译, 有道翻译, 腾讯翻译, 大模型改写.
std::string engine_display_name(EngineId id);
// The id for a name, letter case ignored, blanks around it trimmed.
std::optional<EngineId> engine_from_name(std::string_view name);

// Names read by engine_configs_from(); the URL names default to each
// service's public endpoint, the key names to nothing.
inline constexpr char kEnvEngine[] = "YANZHOU_ENGINE";
inline constexpr char kEnvYoudaoUrl[] = "YANZHOU_YOUDAO_URL";
inline constexpr char kEnvYoudaoAppKey[] = "YANZHOU_YOUDAO_APP_KEY";
inline constexpr char kEnvYoudaoAppSecret[] = "YANZHOU_YOUDAO_APP_SECRET";
inline constexpr char kEnvTencentUrl[] = "YANZHOU_TENCENT_URL";
inline constexpr char kEnvTencentSecretId[] = "YANZHOU_TENCENT_SECRET_ID";
inline constexpr char kEnvTencentSecretKey[] = "YANZHOU_TENCENT_SECRET_KEY";
inline constexpr char kEnvTencentRegion[] = "YANZHOU_TENCENT_REGION";
inline constexpr char kEnvOpenAiBaseUrl[] = "YANZHOU_OPENAI_BASE_URL";
inline constexpr char kEnvOpenAiApiKey[] = "YANZHOU_OPENAI_API_KEY";
inline constexpr char kEnvOpenAiModel[] = "YANZHOU_OPENAI_MODEL";
inline constexpr char kEnvOpenAiRequestsPerMinute[] = "YANZHOU_OPENAI_REQUESTS_PER_MINUTE";

// The settings of every engine but Baidu.
struct EngineConfigs {
  YoudaoConfig youdao;
  TencentConfig tencent;
  OpenAiConfig openai;
};

// name -> value, or nothing when the name is not set (like getenv).
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

// `base` (by default the built-in defaults) with every name the lookup sets
// to a non-empty value put in its place. A requests-per-minute value that is
// not a whole number from 1 to 100000 is ignored.
EngineConfigs engine_configs_from(const SettingLookup& lookup, EngineConfigs base = {});

// The value of --engine (or YANZHOU_ENGINE), or of --fallback: engine names
// separated by commas ("youdao,tencent"). An empty list, an unknown name, an
// empty item or a name given twice is an error, in Chinese.
struct EngineList {
  std::vector<EngineId> engines;
  std::string error;  // empty on success
};
EngineList parse_engine_value(std::string_view value);
EngineList parse_fallback_value(std::string_view value);

using BaiduMaker = std::function<std::unique_ptr<TranslationBackend>()>;

// A back-end of that engine with those settings; for kBaidu whatever
// make_baidu gives (nullptr without one).
std::unique_ptr<TranslationBackend> make_backend(EngineId id, const EngineConfigs& configs,
                                                 const BaiduMaker& make_baidu = {});

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_BACKEND_FACTORY_H_
