// The client's language table and its credentials file.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "text/code_page.h"
#include "translate/credentials_file.h"
#include "translate/credentials_text.h"
#include "translate/language_table.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

namespace fs = std::filesystem;

// Converts a UTF-8 literal with utf8_to_gbk, because these tests look up the client's table and
// compare its names and keys in that encoding.
std::string G(const char* utf8) { return utf8_to_gbk(utf8); }

// Binary mode writes CRLF and zero bytes unchanged. The temporary stream is flushed and closed at
// the end of the statement, before the caller stats or reads the file.
void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Reads every byte in binary mode. A missing or unreadable file gives an empty string, not an
// error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits the built-in table at each LF and requires a CR just before it; the slice drops that CR.
// For "{\r\n" the LF is at 2, so the slice is substr(0, 1), which is "{".
TEST(LanguageTable, BuiltInTextUsesCrlfAndFourBlanks) {
  const std::string& text = language_table_text();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start moves past each LF, so the text after the last LF becomes the final line at 47. A table
  // ending in "}" with no line break still counts as 31 lines.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    // at > 0 makes text[at - 1] a valid index; an LF at position 0 would have no byte before it.
    ASSERT_GT(at, 0u);
    ASSERT_EQ(text[at - 1], '\r') << "a bare line feed at " << at;
    lines.push_back(text.substr(start, at - 1 - start));
    start = at + 1;
  }
  lines.push_back(text.substr(start));
  // 31 lines are the two braces plus 29 rows, which matches the 29 names counted at 91.
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines.front(), "{");
  EXPECT_EQ(lines.back(), "}");
  EXPECT_EQ(lines[2], "    \"" + G("中文") + "\": \"zh\",");
  // The last row has no comma after it, while lines[2] and the other rows end in one.
  EXPECT_EQ(lines[29], "    \"" + G("越南语") + "\": \"vie\"");
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, 5), "    \"") << i;
  }
}

// init with an empty path still loads the built-in table. Only exact display names map to codes,
// so an empty name, a code such as "zh", or text shaped like an index or a member path gives an
// empty string.
TEST(LanguageTable, CodesOfDisplayNames) {
  TranslateClient client;
  client.init(fs::path());
  const struct {
    const char* name;
    const char* code;
  } cases[] = {
      {"自动检测", "auto"},
      {"中文", "zh"},
      {"英语", "en"},
      {"文言文", "wyw"},
      {"繁体中文", "cht"},
      {"越南语", "vie"},
      {"日语", "jp"},
      {"斯洛文尼亚语", "slo"},
      // Not in the table, and texts that would be paths into it.
      {"火星语", ""},
      {"", ""},
      {"[0]", ""},
      {"中文.x", ""},
      {"zh", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client.language_code(G(c.name)), c.code) << c.name;
  }
}

TEST(LanguageTable, NamesInTableOrder) {
  TranslateClient client;
  std::vector<std::string> names = {"left alone"};
  // Before init, language_names returns 0. After init the vector holds 29 entries, not 30, so it
  // is replaced rather than appended to "left alone".
  EXPECT_EQ(client.language_names(names), 0) << "before init there is no table";
  client.init(fs::path());
  ASSERT_EQ(client.language_names(names), kLanguageTableRows);
  ASSERT_EQ(names.size(), 29u);
  EXPECT_EQ(names[0], G("自动检测"));
  EXPECT_EQ(names[1], G("中文"));
  EXPECT_EQ(names[2], G("英语"));
  EXPECT_EQ(names[27], G("繁体中文"));
  EXPECT_EQ(names[28], G("越南语"));
  // Each listed name maps back to a non-empty code. gbk_to_utf8 only makes the failure message
  // readable.
  for (const auto& name : names) EXPECT_FALSE(client.language_code(name).empty()) << gbk_to_utf8(name);
}

// With or without a trailing slash, the directory gives the same path, with no doubled separator.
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
  // read_credentials_text returns the file's bytes as they are on disk, not a re-serialised form.
  EXPECT_EQ(client.read_credentials_text(), read_file(file));
}

// A second init replaces all credential state. The SecretKey from a.txt does not survive into
// b.txt, which has none, and the language table stays loaded.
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

// Each case removes the file first so the previous case's content cannot leak in, and it uses a
// fresh client. A partial file still yields the keys it has; numbers where strings belong yield
// empty values.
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
  // The length is passed because a const char* constructor would stop at the NUL. That gives 13
  // bytes of object, 1 NUL and 7 bytes of "garbage", 21 in all.
  write_file(file, std::string("{\"AppID\":\"1\"}\0garbage", 21));
  TranslateClient client;
  client.init(file);
  EXPECT_EQ(client.read_credentials_text(), "{\"AppID\":\"1\"}");
  EXPECT_EQ(client.app_id(), "1");
}

// A set on a missing file creates it with mode 0600. A second client then reads it back from disk,
// so the GBK secret is shown to round-trip through the file.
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

// The file starts at 0644, so the 0600 check at 202 shows the save set the mode itself rather than
// keeping the old one. The unknown member "gonggao" survives the save.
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
  // A different inode shows that a new file was renamed over the old one. The directory scan then
  // shows that no temporary file is left next to it.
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

// The setters return false when the save fails, yet the value in memory still changes. The file
// keeps its original bytes.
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

// Three places where no save can succeed: the parent is a regular file, the parent does not exist,
// or the path is a directory. Each set still stores the value in memory.
TEST(Credentials, UnwritablePlacesFailTheSave) {
  test::TempDir dir;
  const fs::path regular = dir.path() / "plain";
  write_file(regular, "x");
  const fs::path places[] = {
      regular / "RegistrationKey.txt",  // a directory that is a file
      dir.path() / "missing" / "RegistrationKey.txt",
      dir.path(),  // the path is a directory
  };
  for (const auto& place : places) {
    TranslateClient client;
    client.init(place);
    EXPECT_FALSE(client.set_app_id("1")) << place;
    EXPECT_EQ(client.app_id(), "1") << place;
  }
  // The failed saves did not create anything through the regular file or alter it.
  EXPECT_EQ(read_file(regular), "x");

  // Without init there is no path, so both the save and the set report failure.
  TranslateClient not_initialised;
  EXPECT_FALSE(not_initialised.save_credentials());
  EXPECT_FALSE(not_initialised.set_app_id("1"));
}

// copy() shares the documents, so a set made on the copy is seen through the original. The path
// and the language table are carried over to the copy.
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

// The names in a folder, for checking that nothing was left or added.
std::set<std::string> names_in(const fs::path& directory) {
  // Gives the set of entry names in the directory, so listings taken before and after a call can
  // be compared as wholes.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

// The object, plus one bracket for each level of depth, gives depth + 1 levels of nesting. For
// example, deep_object(3) ends in "n":[[[]]]}.
std::string deep_object(int depth) {
  std::string text = "{\"AppID\":\"1\",\"SecretKey\":\"k\",\"n\":";
  for (int i = 0; i < depth; ++i) text += "[";
  for (int i = 0; i < depth; ++i) text += "]";
  return text + "}";
}

// Each kind of credentials file, loaded and then taken through what a
// session does without new keys (the keys set again as they are, a save):
// the file must come out byte for byte as it went in.
TEST(CredentialsFileCases, LoadingAndUnchangedKeysLeaveEveryFileAsItWas) {
  const std::string good = "{\"AppID\":\"2015063000000001\",\"SecretKey\":\"12345678\"}";
  const struct {
    const char* label;
    std::function<void(const fs::path&)> make;
    CredentialsLoad::State state;
    const char* problem;  // UTF-8, for kUnreadable
    const char* app_id;
  } cases[] = {
      {"UTF-8 byte-order mark", [&](const fs::path& f) { write_file(f, "\xEF\xBB\xBF" + good); },
       CredentialsLoad::State::kLoaded, "", "2015063000000001"},
      {"blanks around the object", [&](const fs::path& f) { write_file(f, "\r\n " + good + "\n"); },
       CredentialsLoad::State::kLoaded, "", "2015063000000001"},
      {"truncated", [&](const fs::path& f) { write_file(f, good.substr(0, good.size() - 6)); },
       CredentialsLoad::State::kUnreadable, "JSON内容不完整", ""},
      {"trailing garbage", [&](const fs::path& f) { write_file(f, good + "xyz"); }, CredentialsLoad::State::kUnreadable,
       "JSON对象之后有多余内容", ""},
      {"two objects", [&](const fs::path& f) { write_file(f, good + "{\"AppID\":\"2\"}"); },
       CredentialsLoad::State::kUnreadable, "JSON对象之后有多余内容", ""},
      {"a JSON array", [&](const fs::path& f) { write_file(f, "[" + good + "]"); }, CredentialsLoad::State::kUnreadable,
       "内容是JSON数组，不是对象", ""},
      {"not JSON", [](const fs::path& f) { write_file(f, "ApsGG=2\nWprugfBym=5\n"); },
       CredentialsLoad::State::kUnreadable, "内容不是JSON对象", ""},
      {"nested too deep", [](const fs::path& f) { write_file(f, deep_object(100)); },
       CredentialsLoad::State::kUnreadable, "JSON嵌套过深", ""},
      {"over 64 KB",
       [&](const fs::path& f) {
         // good without its closing brace, plus a 70000-character string member and a new brace,
         // is still valid JSON but exceeds 64 KB.
         write_file(f, good.substr(0, good.size() - 1) + ",\"n\":\"" + std::string(70000, 'x') + "\"}");
       },
       CredentialsLoad::State::kUnreadable, "文件过大（超过64KB）", ""},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }, CredentialsLoad::State::kUnreadable,
       "这是一个文件夹，不是文件", ""},
      {"a FIFO (never waited on)", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       CredentialsLoad::State::kUnreadable, "这不是普通文件", ""},
      {"a link to a good file",
       [&](const fs::path& f) {
         write_file(f.parent_path() / "real.json", good);
         // A relative target resolves inside the temporary folder. The loop case below makes the
         // file a link to its own name.
         fs::create_symlink("real.json", f);
       },
       CredentialsLoad::State::kLoaded, "", "2015063000000001"},
      {"a link in a loop", [](const fs::path& f) { fs::create_symlink(f.filename(), f); },
       CredentialsLoad::State::kUnreadable, "符号链接过多或成环", ""},
      {"read-only",
       [&](const fs::path& f) {
         write_file(f, good);
         ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
       },
       CredentialsLoad::State::kLoaded, "", "2015063000000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const fs::path file = credentials_file_path(dir.path());
    c.make(file);
    const std::set<std::string> names_before = names_in(dir.path());
    // The error_code overload makes is_regular_file return false for a looping link instead of
    // throwing.
    std::error_code no_file;  // a link in a loop has no status
    const bool regular = fs::is_regular_file(file, no_file);
    // Only regular files are read. Reading a FIFO would block with no writer, and a folder or a
    // looping link has no bytes to compare. A link to a good file counts as regular, because its
    // target is followed.
    const std::string bytes_before = regular ? read_file(file) : "";

    TranslateClient client;
    // init both returns the load result and keeps it, so credentials_load() reports the same state
    // afterwards.
    const CredentialsLoad load = client.init(file);
    EXPECT_EQ(load.state, c.state);
    EXPECT_EQ(load.problem, c.problem);
    EXPECT_EQ(client.credentials_load().state, c.state);
    EXPECT_EQ(client.app_id(), c.app_id);
    if (c.state == CredentialsLoad::State::kUnreadable) {
      EXPECT_EQ(load.message(), std::string("RegistrationKey.txt 无法读取：") + c.problem);
      // save_credentials refuses an unreadable file. set_credentials at 365 still returns true
      // there, because the keys are unchanged and nothing needs writing.
      EXPECT_FALSE(client.save_credentials());
    } else {
      EXPECT_EQ(load.message(), "");
    }
    // Setting the loaded values again must leave the folder untouched: the same names, the same
    // kind of entry, the same bytes, and any link still a link.
    EXPECT_TRUE(client.set_credentials(client.app_id(), client.secret_key()));

    EXPECT_EQ(names_in(dir.path()), names_before);
    EXPECT_EQ(fs::is_regular_file(file, no_file), regular);
    if (regular) {
      EXPECT_EQ(read_file(file), bytes_before);
    }
    if (names_before.count("real.json") != 0) {
      EXPECT_TRUE(fs::is_symlink(file));
    }
  }
}

TEST(CredentialsFileCases, NewKeysReplaceAnUnreadableFileAndKeepItAsBak) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  const std::string broken = "\xEF\xBB\xBF{\"AppID\":\"mine\",\"SecretKey\":\"precious\",}}";
  write_file(file, broken);
  TranslateClient client;
  ASSERT_EQ(client.init(file).state, CredentialsLoad::State::kUnreadable);
  ASSERT_TRUE(client.set_credentials("20150630", "key"));
  EXPECT_EQ(read_file(dir.path() / "RegistrationKey.txt.bak"), broken);
  EXPECT_EQ(read_file(file), "{\"AppID\":\"20150630\",\"SecretKey\":\"key\"}");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"RegistrationKey.txt", "RegistrationKey.txt.bak"}));
  // From here the file is the client's own: a later change saves normally.
  ASSERT_TRUE(client.set_secret_key("other"));
  EXPECT_EQ(read_file(dir.path() / "RegistrationKey.txt.bak"), broken);

  // A folder at the path can be neither kept aside by a link nor replaced.
  test::TempDir other;
  const fs::path folder = credentials_file_path(other.path());
  // A folder at the path stays unreadable. set_credentials fails and the folder is left in place.
  fs::create_directory(folder);
  TranslateClient stuck;
  ASSERT_EQ(stuck.init(folder).state, CredentialsLoad::State::kUnreadable);
  EXPECT_FALSE(stuck.set_credentials("1", "2"));
  EXPECT_TRUE(fs::is_directory(folder));
}

// Keys equal to those loaded write nothing: the inode and the file's spaced layout are unchanged.
// Changed keys rewrite the file in compact form.
TEST(CredentialsFileCases, OnlyChangedKeysAreWritten) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  const std::string original = "{ \"AppID\" : \"1\", \"SecretKey\" : \"k\" }";
  write_file(file, original);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  TranslateClient client;
  client.init(file);
  EXPECT_TRUE(client.set_credentials("1", "k"));
  EXPECT_TRUE(client.set_app_id("1"));
  EXPECT_TRUE(client.set_secret_key("k"));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(file), original) << "the file's own spelling stays";

  ASSERT_TRUE(client.set_credentials("2", "k2"));
  EXPECT_EQ(read_file(file), "{\"AppID\":\"2\",\"SecretKey\":\"k2\"}");

  // A save that failed is tried again by the next set, even of equal keys.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // This save fails, but the keys "3"/"k3" are already held in memory. The call at 427 still
  // writes, which shows that a failed save stays pending even when the next keys are equal.
  EXPECT_FALSE(client.set_credentials("3", "k3"));
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_TRUE(client.set_credentials("3", "k3"));
  EXPECT_EQ(read_file(file), "{\"AppID\":\"3\",\"SecretKey\":\"k3\"}");
}

// A save goes through the link to its target. The link keeps its relative text, and no temporary
// file is left in either folder.
TEST(CredentialsFileCases, SymbolicLinkIsWrittenThroughToItsTarget) {
  test::TempDir dir;
  const fs::path real_dir = dir.path() / "keys";
  fs::create_directory(real_dir);
  const fs::path target = real_dir / "mine.json";
  write_file(target, "{\"AppID\":\"1\",\"SecretKey\":\"k\"}");
  const fs::path link = credentials_file_path(dir.path());
  fs::create_symlink("keys/mine.json", link);

  TranslateClient client;
  ASSERT_EQ(client.init(link).state, CredentialsLoad::State::kLoaded);
  ASSERT_TRUE(client.set_credentials("2", "k2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "keys/mine.json");
  EXPECT_EQ(read_file(target), "{\"AppID\":\"2\",\"SecretKey\":\"k2\"}");
  EXPECT_EQ(names_in(real_dir), std::set<std::string>{"mine.json"});
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"RegistrationKey.txt", "keys"}));

  // A link to a file not there yet: the save creates the file it names.
  fs::remove(target);
  TranslateClient fresh;
  // A link whose target is missing loads as kMissing, and the save creates the file that the link
  // names.
  ASSERT_EQ(fresh.init(link).state, CredentialsLoad::State::kMissing);
  ASSERT_TRUE(fresh.set_credentials("3", "k3"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(target), "{\"AppID\":\"3\",\"SecretKey\":\"k3\"}");
}

// Only stale.saving- is removed: it has the shape base name + ".saving-" + six characters and is
// an hour old. fresh has the same shape but its current time keeps it. The kept files differ in
// shape, even though they are just as old.
TEST(CredentialsFileCases, StaleTemporaryFilesOfAnInterruptedSaveAreRemoved) {
  test::TempDir dir;
  const fs::path file = credentials_file_path(dir.path());
  const fs::path stale = dir.path() / "RegistrationKey.txt.saving-Ab12Cd";
  const fs::path fresh = dir.path() / "RegistrationKey.txt.saving-Zz99Yy";
  const std::string kept[] = {"RegistrationKey.txt.backup", "RegistrationKey.txt.saving-",
                              "RegistrationKey.txt.saving-Ab12Cd.old", "other.txt.saving-Ab12Cd"};
  write_file(stale, "{\"SecretKey\":\"half a save\"");
  write_file(fresh, "a save in progress elsewhere");
  for (const auto& name : kept) write_file(dir.path() / name, "the user's");
  // An hour old, as after a crash; the user's files are as old.
  const timeval old_times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const auto& name : kept) ASSERT_EQ(::utimes((dir.path() / name).c_str(), old_times), 0);
  ASSERT_EQ(::utimes(stale.c_str(), old_times), 0);

  TranslateClient client;
  client.init(file);
  ASSERT_TRUE(client.set_credentials("1", "k"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  for (const auto& name : kept) EXPECT_EQ(read_file(dir.path() / name), "the user's") << name;
}

// Usable means a single top-level object whose AppID and SecretKey are both non-empty strings.
// Other members may hold anything within the depth and size limits.
TEST(CredentialsText, OnlyAnObjectWithBothKeysIsUsable) {
  const struct {
    std::string text;
    bool usable;
  } cases[] = {
      {"{\"AppID\":\"1\",\"SecretKey\":\"k\"}", true},
      {"{\"AppID\":\"1\",\"SecretKey\":\"k\",\"note\":{\"a\":[1,2]}}", true},
      {"{\"unrelated\":1}", false},
      {"{}", false},
      {"{\"AppID\":\"1\"}", false},
      {"{\"AppID\":\"1\",\"SecretKey\":\"\"}", false},
      {"{\"AppID\":1,\"SecretKey\":2}", false},
      {"{\"AppID\":\"1\",\"SecretKey\":[\"k\"]}", false},
      {"[{\"AppID\":\"1\",\"SecretKey\":\"k\"}]", false},
      {"{\"AppID\":\"1\",\"SecretKey\":\"k\"} trailing", false},
      {deep_object(kMaxCredentialsDepth), false},
      {deep_object(kMaxCredentialsDepth - 1), true},
      {"{\"AppID\":\"1\",\"SecretKey\":\"k\",\"pad\":\"" + std::string(kMaxCredentialsBytes, 'x') + "\"}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holds_usable_credentials(c.text), c.usable) << c.text.substr(0, 80);
  }
  // GBK characters whose second byte is a bracket, a quote or a backslash
  // byte do not confuse the structure check.
  const std::string gbk_name = G("\"说明\":\"乕乗乚亄亇乗\"");
  EXPECT_TRUE(holds_usable_credentials("{\"AppID\":\"1\",\"SecretKey\":\"k\"," + gbk_name + "}"));
}

}  // namespace
}  // namespace yz
