// A configuration folder whose name is Chinese (a Windows user named 张伟
// has one under %APPDATA%): every file the program keeps there is written
// into that very folder and read back from it. On Windows a path made from
// the UTF-8 text in the C library's code page lands elsewhere or fails.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_settings_file.h"
#include "core/history_store.h"
#include "core/protected_terms_file.h"
#include "core/settings.h"
#include "core/user_settings.h"
#include "platform/file_io.h"
#include "tests/support/temp_dir.h"
#include "text/code_page.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// Builds the Chinese-named folder two ways: as a path joined from char8_t names, which is where
// files are expected, and as the UTF-8 text that Settings keeps. Each test then checks that the
// code under test, starting from that text, writes and reads in the very folder the path names.
class ChineseConfigFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty temporary path would put the folder under the working directory, so the tests stop
    // here instead.
    ASSERT_FALSE(temp_.path().empty());
    // Built from a char8_t name, independent of the helpers under test.
    folder_ = temp_.path() / std::filesystem::path(u8"配置 砚舟") / std::filesystem::path(u8"张伟");
    // Uses the same two names with "/" separators. Whether this UTF-8 text turns into folder_ is
    // what the tests check.
    settings_.config_dir = path_to_utf8(temp_.path()) + "/配置 砚舟/张伟";
    // ensure_config_dir creates the folder from the text form. Every later save needs it to exist
    // already.
    ASSERT_TRUE(ensure_config_dir(settings_));
  }

  // True when `name` is a regular file in the Chinese-named folder itself.
  bool stored_in_folder(const char* name) const {
    std::error_code error;
    // The error_code overload turns a missing folder or file into false instead of an exception.
    return std::filesystem::is_regular_file(folder_ / name, error);
  }

  test::TempDir temp_;
  std::filesystem::path folder_;
  Settings settings_;
};

TEST_F(ChineseConfigFolder, FolderAndPathTextsNameTheChineseFolder) {
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_directory(folder_, error));
  // Compared as paths, so a conversion of the text through the C library's code page would make
  // these differ.
  EXPECT_EQ(settings_.config_folder(), folder_);
  EXPECT_EQ(settings_.credentials_file(), folder_ / "RegistrationKey.txt");
  // The texts shown to the user keep the name as UTF-8.
  for (const std::string& text : {settings_.credentials_path(), user_settings_path(settings_.config_dir)}) {
    EXPECT_NE(text.find("配置 砚舟"), std::string::npos) << text;
    EXPECT_NE(text.find("张伟"), std::string::npos) << text;
  }
}

TEST_F(ChineseConfigFolder, CredentialsAreStoredThereAndReadBack) {
  {
    // The client lives only in this scope, so whatever it keeps in memory is gone before the file
    // is read back.
    TranslateClient client;
    client.init(settings_.credentials_file());
    // The secret is given in GBK and must come back as the same bytes, so the credentials file
    // keeps it without converting it.
    ASSERT_TRUE(client.set_credentials("20260101000001", utf8_to_gbk("密钥Key")));
  }
  ASSERT_TRUE(stored_in_folder("RegistrationKey.txt"));
  // A fresh client knows only what the file holds, so each value below proves what was written
  // there.
  TranslateClient again;
  EXPECT_EQ(again.init(settings_.credentials_file()).state, CredentialsLoad::State::kLoaded);
  EXPECT_EQ(again.app_id(), "20260101000001");
  EXPECT_EQ(again.secret_key(), utf8_to_gbk("密钥Key"));
  EXPECT_EQ(again.credentials_path(), folder_ / "RegistrationKey.txt");
}

TEST_F(ChineseConfigFolder, UserSettingsAreStoredThereAndReadBack) {
  UserSettings user;
  user.tier = "advanced";
  user.history_enabled = false;
  user.auto_protect = true;
  ASSERT_TRUE(save_user_settings(settings_.config_dir, user));
  ASSERT_TRUE(stored_in_folder(kUserSettingsFileName));
  const UserSettingsFile loaded = load_user_settings(settings_.config_dir);
  // An empty problem means the file was found and read without complaint.
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.settings.tier, "advanced");
  EXPECT_FALSE(loaded.settings.history_enabled);
  EXPECT_TRUE(loaded.settings.auto_protect);
}

TEST_F(ChineseConfigFolder, ProtectedTermsAndEngineSettingsAreStoredThereAndReadBack) {
  // One term is Chinese and one contains a space; the loaded list must keep both, in the same
  // order.
  ASSERT_TRUE(save_protected_terms(settings_.config_folder(), {"砚舟", "Baidu AI"}));
  ASSERT_TRUE(stored_in_folder(kProtectedTermsFileName));
  EXPECT_EQ(load_protected_terms(settings_.config_folder()), (std::vector<std::string>{"砚舟", "Baidu AI"}));

  EngineSettings engines;
  engines.engine = EngineId::kTencent;
  engines.fallback = {EngineId::kBaidu};
  // engine_settings_path puts the file name inside the folder; the same call is used to save and
  // to load.
  ASSERT_TRUE(save_engine_settings(engine_settings_path(settings_.config_folder()), engines));
  ASSERT_TRUE(stored_in_folder(kEngineSettingsFileName));
  const EngineSettingsLoad loaded = load_engine_settings(engine_settings_path(settings_.config_folder()));
  EXPECT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.settings.engine, EngineId::kTencent);
  EXPECT_EQ(loaded.settings.fallback, (std::vector<EngineId>{EngineId::kBaidu}));
}

TEST_F(ChineseConfigFolder, HistoryEntryIsStoredThereAndReadBack) {
  HistoryEntry entry;
  entry.time = 1767225600;
  entry.tier = "standard";
  entry.route = "zh,en,zh";
  entry.engine = "baidu";
  entry.article = "春眠不觉晓";
  entry.result = "春天睡觉不知不觉天亮了";
  std::int64_t id = 0;
  {
    HistoryStore store(history_file_path(settings_.config_folder()));
    ASSERT_TRUE(store.enabled()) << store.take_problem().value_or("");
    const HistoryResult<std::int64_t> added = store.add(entry);
    ASSERT_TRUE(added.status.ok) << added.status.message;
    id = added.value;
  }
  ASSERT_TRUE(stored_in_folder(kHistoryFileName));
  HistoryStore reopened(history_file_path(settings_.config_folder()));
  ASSERT_TRUE(reopened.enabled()) << reopened.take_problem().value_or("");
  const auto found = reopened.get(id);
  ASSERT_TRUE(found.status.ok) << found.status.message;
  ASSERT_TRUE(found.value.has_value());
  EXPECT_EQ(found.value->article, "春眠不觉晓");
  EXPECT_EQ(found.value->result, "春天睡觉不知不觉天亮了");
}

}  // namespace
}  // namespace yz
