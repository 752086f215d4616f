// A RewriteService over the tiered fake API for the batch tests: a
// configuration folder with the fake's keys, and article files whose
// rewrite the fake makes easy to predict.
#ifndef YANZHOU_TESTS_APP_BATCH_TEST_SUPPORT_H_
#define YANZHOU_TESTS_APP_BATCH_TEST_SUPPORT_H_

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/rewrite_service.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/tiered_fake_api.h"
#include "translate/translate_client.h"

namespace yz::test {

inline constexpr char kBatchAppId[] = "20260777";
inline constexpr char kBatchSecret[] = "batchSecret";

// What the fake's zh → en → zh round trip makes of a text: its word swaps.
inline std::string swapped(std::string text) {
  for (auto [from, to] : {std::pair<std::string, std::string>{"我们", "咱们"}, {"文章", "文稿"}, {"非常", "十分"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// A short article, different for each n.
inline std::string numbered_article(int n) { return "我们的第" + std::to_string(n) + "篇文章。\n它非常短。\n"; }

// The names of the files in `folder` (not its subfolders), sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class BatchAccount {
 public:
  explicit BatchAccount(TieredFakeApi::Limits limits = fast_limits(), double client_rate = 100)
      : fake_(kBatchAppId, kBatchSecret, limits) {
    EXPECT_TRUE(fake_.start());
    settings_.config_dir = (dir_.path() / "config").string();
    std::filesystem::create_directories(settings_.config_dir);
    write_file(settings_.credentials_path(),
               std::string("{\"AppID\":\"") + kBatchAppId + "\",\"SecretKey\":\"" + kBatchSecret + "\"}");
    settings_.translate_url = fake_.endpoint_url();
    settings_.tier = "custom";
    settings_.requests_per_second = client_rate;
    settings_.max_chars = limits.max_chars;
    settings_.max_tries = 1;
    TranslateSettings translate_settings;
    translate_settings.endpoint = fake_.endpoint_url();
    client_ = std::make_shared<TranslateClient>(translate_settings);
    client_->init(settings_.credentials_path());
    service_ = std::make_unique<RewriteService>(settings_, client_);
  }

  static TieredFakeApi::Limits fast_limits() {
    TieredFakeApi::Limits limits;
    limits.requests_per_second = 0;
    limits.max_chars = 6000;
    return limits;
  }

  RewriteService& service() { return *service_; }
  TieredFakeApi& fake() { return fake_; }
  const Settings& settings() const { return settings_; }
  // A scratch folder of the test's own.
  std::filesystem::path folder(const std::string& name) const {
    std::filesystem::path path = dir_.path() / name;
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  TempDir dir_;
  TieredFakeApi fake_;
  Settings settings_;
  std::shared_ptr<TranslateClient> client_;
  std::unique_ptr<RewriteService> service_;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_APP_BATCH_TEST_SUPPORT_H_
