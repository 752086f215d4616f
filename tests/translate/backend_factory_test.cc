/*
 * Tests engine configuration and back-end creation. engine_configs_from reads named settings
 * through a SettingLookup callback, over defaults or a given base. The parse functions turn an
 * engine name or a comma-separated list into EngineIds or an error. make_backend builds each
 * engine, obtaining kBaidu only from a caller-supplied factory.
 */
#include "translate/backend_factory.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace yz {
namespace {

SettingLookup lookup_in(std::map<std::string, std::string> values) {
  // The map is moved into the lambda, so the lookup outlives the caller's map. An absent name
  // gives nullopt, which counts as unset.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(EngineConfigs, DefaultToThePublicEndpointsAndTakeEverySetName) {
  // With nothing set, each engine keeps its built-in endpoint and has an empty key, so
  // unusable_reason is non-empty.
  const EngineConfigs defaults = engine_configs_from(lookup_in({}));
  EXPECT_EQ(defaults.youdao.url, "https://openapi.youdao.com/api");
  EXPECT_EQ(defaults.tencent.url, "https://tmt.tencentcloudapi.com/");
  EXPECT_EQ(defaults.tencent.region, "ap-guangzhou");
  EXPECT_EQ(defaults.openai.base_url, "https://api.openai.com/v1");
  EXPECT_TRUE(defaults.youdao.app_key.empty());
  EXPECT_FALSE(defaults.youdao.unusable_reason().empty());

  // Each setting name fills exactly one field. With every key present, all three engines report an
  // empty unusable_reason.
  const EngineConfigs set = engine_configs_from(lookup_in({
      {"YANZHOU_YOUDAO_URL", "http://127.0.0.1:1/api"},
      {"YANZHOU_YOUDAO_APP_KEY", "k"},
      {"YANZHOU_YOUDAO_APP_SECRET", "s"},
      {"YANZHOU_TENCENT_URL", "http://127.0.0.1:2/"},
      {"YANZHOU_TENCENT_SECRET_ID", "id"},
      {"YANZHOU_TENCENT_SECRET_KEY", "key"},
      {"YANZHOU_TENCENT_REGION", "ap-beijing"},
      {"YANZHOU_OPENAI_BASE_URL", "http://127.0.0.1:11434/v1"},
      {"YANZHOU_OPENAI_API_KEY", "sk"},
      {"YANZHOU_OPENAI_MODEL", "qwen"},
      {"YANZHOU_OPENAI_REQUESTS_PER_MINUTE", "120"},
  }));
  EXPECT_EQ(set.youdao.url, "http://127.0.0.1:1/api");
  EXPECT_EQ(set.youdao.app_key, "k");
  EXPECT_EQ(set.youdao.app_secret, "s");
  EXPECT_EQ(set.tencent.url, "http://127.0.0.1:2/");
  EXPECT_EQ(set.tencent.secret_id, "id");
  EXPECT_EQ(set.tencent.secret_key, "key");
  EXPECT_EQ(set.tencent.region, "ap-beijing");
  EXPECT_EQ(set.openai.base_url, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(set.openai.api_key, "sk");
  EXPECT_EQ(set.openai.model, "qwen");
  EXPECT_EQ(set.openai.requests_per_minute, 120);
  EXPECT_TRUE(set.youdao.unusable_reason().empty());
  EXPECT_TRUE(set.tencent.unusable_reason().empty());
  EXPECT_TRUE(set.openai.unusable_reason().empty());
}

TEST(EngineConfigs, EmptyOrInvalidValuesKeepWhatWasThere) {
  EngineConfigs base;
  base.youdao.app_key = "from-settings-file";
  base.openai.requests_per_minute = 30;
  // Zero, negative, trailing junk, 1000001 and empty are all rejected as rates, and an empty key
  // is treated as unset. In every case the base's values survive.
  for (const char* rate : {"0", "-5", "12x", "1000001", ""}) {
    const EngineConfigs merged = engine_configs_from(
        lookup_in({{"YANZHOU_YOUDAO_APP_KEY", ""}, {"YANZHOU_OPENAI_REQUESTS_PER_MINUTE", rate}}), base);
    EXPECT_EQ(merged.youdao.app_key, "from-settings-file");
    EXPECT_EQ(merged.openai.requests_per_minute, 30) << rate;
  }
}

TEST(EngineValues, ParseNamesAndFallbackLists) {
  // Names match regardless of case, as "Tencent" shows; an unknown name gives an error.
  EXPECT_EQ(parse_engine_value("Tencent").engines, std::vector<EngineId>{EngineId::kTencent});
  EXPECT_FALSE(parse_engine_value("google").error.empty());
  // Blanks around each name are ignored and list order is kept.
  EXPECT_EQ(parse_fallback_value(" youdao , openai,baidu").engines,
            (std::vector<EngineId>{EngineId::kYoudao, EngineId::kOpenAi, EngineId::kBaidu}));
  // A bad list fails whole: an empty list, a trailing or doubled comma, a repeated engine or an
  // unknown name each give an error and no engines.
  for (const char* bad : {"", "youdao,", "youdao,,tencent", "youdao,youdao", "youdao,bing"}) {
    const EngineList list = parse_fallback_value(bad);
    EXPECT_FALSE(list.error.empty()) << bad;
    EXPECT_TRUE(list.engines.empty()) << bad;
  }
}

TEST(MakeBackend, MakesEachEngineAndLeavesBaiduToTheCaller) {
  const EngineConfigs configs;
  for (EngineId id : {EngineId::kYoudao, EngineId::kTencent, EngineId::kOpenAi}) {
    const auto backend = make_backend(id, configs);
    ASSERT_NE(backend, nullptr);
    // id() round-trips through engine_name and engine_from_name for each of these engines.
    EXPECT_EQ(backend->id(), engine_name(id));
    EXPECT_EQ(engine_from_name(backend->id()), id);
  }
  // Without a factory kBaidu gives nullptr; with one, the factory is called and its result
  // returned.
  EXPECT_EQ(make_backend(EngineId::kBaidu, configs), nullptr);
  bool asked = false;
  const auto baidu = make_backend(EngineId::kBaidu, configs, [&]() -> std::unique_ptr<TranslationBackend> {
    asked = true;
    return std::make_unique<YoudaoBackend>(YoudaoConfig{});  // any back-end stands in
  });
  EXPECT_TRUE(asked);
  EXPECT_NE(baidu, nullptr);
  // Default rate limits differ per engine: kTencent allows just under five requests per second,
  // kOpenAi exactly one.
  EXPECT_GT(make_backend(EngineId::kTencent, configs)->limits().requests_per_second, 4.9);
  EXPECT_DOUBLE_EQ(make_backend(EngineId::kOpenAi, configs)->limits().requests_per_second, 1.0);
}

}  // namespace
}  // namespace yz
