// The client's language table and its credentials file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "translate/credentials_file.h"
#include "translate/language_table.h"
#include "tests/support/temp_dir.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

namespace fs = std::filesystem;

std::string G(const char* utf8) { return utf8_to_gbk(utf8); }

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LanguageTable, BuiltInTextUsesCrlfAndFourBlanks) {
  const std::string& text = language_table_text();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    ASSERT_GT(at, 0u);
    ASSERT_EQ(text[at - 1], '\r') << "a bare line feed at " << at;
    lines.push_back(text.substr(start, at - 1 - start));
    start = at + 1;
  }
  lines.push_back(text.substr(start));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines.front(), "{");
  EXPECT_EQ(lines.back(), "}");
  EXPECT_EQ(lines[2], "    \"" + G("中文") + "\": \"zh\",");
  EXPECT_EQ(lines[29], "    \"" + G("越南语") + "\": \"vie\"");
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, 5), "    \"") << i;
  }
}

TEST(LanguageTable, CodesOfDisplayNames) {
  TranslateClient client;
  client.init(fs::path());
  const struct {
    const char* name;
    const char* code;
  } cases[] = {
      {"自动检测", "auto"}, {"中文", "zh"},     {"英语", "en"},   {"文言文", "wyw"},
      {"繁体中文", "cht"},  {"越南语", "vie"},  {"日语", "jp"},   {"斯洛文尼亚语", "slo"},
      // Not in the table, and texts that would be paths into it.
      {"火星语", ""},       {"", ""},           {"[0]", ""},      {"中文.x", ""},
      {"zh", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client.language_code(G(c.name)), c.code) << c.name;
  }
}

TEST(LanguageTable, NamesInTableOrder) {
  TranslateClient client;
  std::vector<std::string> names = {"left alone"};
  EXPECT_EQ(client.language_names(names), 0) << "before init there is no table";
  client.init(fs::path());
  ASSERT_EQ(client.language_names(names), kLanguageTableRows);
  ASSERT_EQ(names.size(), 29u);
  EXPECT_EQ(names[0], G("自动检测"));
  EXPECT_EQ(names[1], G("中文"));
  EXPECT_EQ(names[2], G("英语"));
  EXPECT_EQ(names[27], G("繁体中文"));
  EXPECT_EQ(names[28], G("越南语"));
  for (const auto& name : names) EXPECT_FALSE(client.language_code(name).empty()) << gbk_to_utf8(name);
}

TEST(CredentialsFile, PathJoinsTheProgramDirectory) {
  EXPECT_EQ(credentials_file_path("/opt/yanzhou"), fs::path("/opt/yanzhou/RegistrationKey.txt"));
  EXPECT_EQ(credentials_file_path("/opt/yanzhou/"), fs::path("/opt/yanzhou/RegistrationKey.txt"));
}

TEST(Credentials, ReadFromTheFile) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  write_file(file, "{\"AppID\":\"2015063000000001\",\"SecretKey\":\"12345678\"}");
  TranslateClient client;
  client.init(file);
  EXPECT_EQ(client.app_id(), "2015063000000001");
  EXPECT_EQ(client.secret_key(), "12345678");
  EXPECT_EQ(client.read_credentials_text(), read_file(file));
}

TEST(Credentials, InitAgainHoldsOnlyTheNewFile) {
  test::TempDir dir;
  write_file(dir.path() / "a.txt", "{\"AppID\":\"1\",\"SecretKey\":\"k\"}");
  write_file(dir.path() / "b.txt", "{\"AppID\":\"2\"}");
  TranslateClient client;
  client.init(dir.path() / "a.txt");
  client.init(dir.path() / "b.txt");
  EXPECT_EQ(client.app_id(), "2");
  EXPECT_EQ(client.secret_key(), "");
  std::vector<std::string> names;
  EXPECT_EQ(client.language_names(names), kLanguageTableRows);
}

TEST(Credentials, MissingBrokenOrPartialFilesGiveEmptyValues) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  const struct {
    const char* label;
    const char* content;  // nullptr: no file
    const char* app_id;
  } cases[] = {
      {"missing", nullptr, ""},
      {"empty", "", ""},
      {"not json", "AppID=1", ""},
      {"only AppID", "{\"AppID\":\"77\"}", "77"},
      {"numbers are no texts", "{\"AppID\":77,\"SecretKey\":8}", ""},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.content) write_file(file, c.content);
    TranslateClient client;
    client.init(file);
    EXPECT_EQ(client.app_id(), c.app_id) << c.label;
    EXPECT_EQ(client.secret_key(), "") << c.label;
  }
}

TEST(Credentials, TextEndsAtTheFirstZeroByte) {
  test::TempDir dir;
  const fs::path file = dir.path() / "k.txt";
  write_file(file, std::string("{\"AppID\":\"1\"}\0garbage", 21));
  TranslateClient client;
  client.init(file);
  EXPECT_EQ(client.read_credentials_text(), "{\"AppID\":\"1\"}");
  EXPECT_EQ(client.app_id(), "1");
}

TEST(Credentials, SetOnAMissingFileCreatesItReadableByItsOwnerOnly) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  TranslateClient client;
  client.init(file);
  ASSERT_TRUE(client.set_app_id("20150630"));
  ASSERT_TRUE(client.set_secret_key(G("密钥")));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  TranslateClient reread;
  reread.init(file);
  EXPECT_EQ(reread.app_id(), "20150630");
  EXPECT_EQ(reread.secret_key(), G("密钥"));
}

TEST(Credentials, SaveKeepsOtherMembersAndReplacesTheFileWhole) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  write_file(file, "{\"AppID\":\"old\",\"SecretKey\":\"key\",\"gonggao\":\"hello\"}");
  ::chmod(file.c_str(), 0644);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  TranslateClient client;
  client.init(file);
  ASSERT_TRUE(client.set_app_id("new"));

  TranslateClient reread;
  reread.init(file);
  EXPECT_EQ(reread.app_id(), "new");
  EXPECT_EQ(reread.secret_key(), "key");
  EXPECT_NE(reread.read_credentials_text().find("\"gonggao\":\"hello\""), std::string::npos);

  // A new file renamed into place, never the old one truncated and rewritten.
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "RegistrationKey.txt") << "left behind";
  }
  EXPECT_EQ(entries, 1);
}

TEST(Credentials, EscapedCharactersSurviveASave) {
  test::TempDir dir;
  const fs::path file = dir.path() / "k.txt";
  // Other writers (the service's configuration document) spell characters
  // as \uXXXX; a save must keep the characters, not literal backslashes.
  write_file(file, "{\"AppID\":\"\\u0031\",\"note\":\"\\u4e2d\\u6587\"}");
  TranslateClient client;
  client.init(file);
  EXPECT_EQ(client.app_id(), "1");
  ASSERT_TRUE(client.set_secret_key("k"));
  const std::string saved = read_file(file);
  EXPECT_EQ(saved.find('\\'), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"note\":\"" + G("中文") + "\""), std::string::npos) << saved;
}

TEST(Credentials, ReadOnlyFileFailsTheSaveButKeepsTheNewValue) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  const std::string original = "{\"AppID\":\"old\",\"SecretKey\":\"key\"}";
  write_file(file, original);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);

  TranslateClient client;
  client.init(file);
  EXPECT_FALSE(client.set_app_id("new"));
  EXPECT_EQ(client.app_id(), "new");
  EXPECT_FALSE(client.set_secret_key("other"));
  EXPECT_EQ(client.secret_key(), "other");
  EXPECT_FALSE(client.save_credentials());
  EXPECT_EQ(read_file(file), original);
}

TEST(Credentials, UnwritablePlacesFailTheSave) {
  test::TempDir dir;
  const fs::path regular = dir.path() / "plain";
  write_file(regular, "x");
  const fs::path places[] = {
      regular / "RegistrationKey.txt",         // a directory that is a file
      dir.path() / "missing" / "RegistrationKey.txt",
      dir.path(),                              // the path is a directory
  };
  for (const auto& place : places) {
    TranslateClient client;
    client.init(place);
    EXPECT_FALSE(client.set_app_id("1")) << place;
    EXPECT_EQ(client.app_id(), "1") << place;
  }
  EXPECT_EQ(read_file(regular), "x");

  TranslateClient not_initialised;
  EXPECT_FALSE(not_initialised.save_credentials());
  EXPECT_FALSE(not_initialised.set_app_id("1"));
}

TEST(Credentials, CopiesShareTheDocuments) {
  test::TempDir dir;
  const fs::path file = dir.path() / "k.txt";
  TranslateClient client;
  client.init(file);
  TranslateClient copy = client.copy();
  ASSERT_TRUE(copy.set_secret_key("shared"));
  EXPECT_EQ(client.secret_key(), "shared");
  EXPECT_EQ(copy.credentials_path(), file);
  EXPECT_EQ(copy.language_code(G("英语")), "en");
}

}  // namespace
}  // namespace yz
