/*
 * Exercises the file helpers in a fresh temporary folder per test. replace_file_contents writes a
 * whole file, read_small_file reads one up to a size limit and reports an outcome, keep_backup
 * puts a file's current bytes at a backup path, and path_from_utf8 and path_to_utf8 convert
 * between UTF-8 text and paths. The tests check exact bytes including zero bytes, that only the
 * target file is left behind, that it is owner-only, that read-only files are refused, that old
 * temporary files are removed, and that Chinese names work.
 */
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "tests/support/temp_dir.h"
#include "tests/support/under_wine.h"

namespace yz {
namespace {

namespace fs = std::filesystem;
using Outcome = SmallFileRead::Outcome;

// Writes set-up files without going through the code under test.
void write_plain(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Names are sorted so the comparison does not depend on the order the folder lists them in.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Only the user who runs the program may open the file: mode 0600 on Linux,
// on Windows a protected access list with one entry.
::testing::AssertionResult owner_only(const fs::path& path) {
#ifdef _WIN32
  DWORD size = 0;
  ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  // A size of zero means even the size query failed.
  if (size == 0 || !::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size)) {
    return ::testing::AssertionFailure() << "no security descriptor";
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted) || !present || dacl == nullptr ||
      !::GetSecurityDescriptorControl(buffer.data(), &control, &revision)) {
    return ::testing::AssertionFailure() << "no access list";
  }
  // Exactly one entry, and protected so no entries are inherited from the folder.
  if (dacl->AceCount != 1 || !(control & SE_DACL_PROTECTED)) {
    return ::testing::AssertionFailure() << dacl->AceCount << " entries, protected " << !!(control & SE_DACL_PROTECTED);
  }
  return ::testing::AssertionSuccess();
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return ::testing::AssertionFailure() << "no file";
  // Only the permission bits are compared, so the file-type bits in st_mode do not matter.
  if ((info.st_mode & 0777) != 0600) return ::testing::AssertionFailure() << std::oct << (info.st_mode & 0777);
  return ::testing::AssertionSuccess();
#endif
}

TEST(FileIoTest, ReplaceThenReadGivesTheBytes) {
  test::TempDir dir;
  // A name outside any code page but UTF-8 / UTF-16: a narrow path on
  // Windows would lose it.
  const fs::path file = dir.path() / fs::u8path("设置 ✓.json");
  // The explicit length of 35 keeps the zero byte and the text after it.
  const std::string contents("line one\r\nline two\0with a zero byte", 35);
  ASSERT_TRUE(replace_file_contents(file, contents));
  SmallFileRead read = read_small_file(file, 1024);
  EXPECT_EQ(read.outcome, Outcome::kRead);
  EXPECT_EQ(read.bytes, contents);

  ASSERT_TRUE(replace_file_contents(file, "second"));
  EXPECT_EQ(read_small_file(file, 1024).bytes, "second");
  // Only the target name remains: no temporary file is left beside it.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"设置 ✓.json"});
}

TEST(FileIoTest, WrittenFilesAreOwnerOnly) {
  if (test::under_wine()) GTEST_SKIP() << "wine gives files an access list made from Unix modes, not the one asked for";
  test::TempDir dir;
  const fs::path file = dir.path() / "RegistrationKey.txt";
  ASSERT_TRUE(replace_file_contents(file, "first"));
  EXPECT_TRUE(owner_only(file));
  // Replacing a file others could read narrows it too.
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(replace_file_contents(file, "second"));
  EXPECT_TRUE(owner_only(file));
}

TEST(FileIoTest, ReadOutcomes) {
  test::TempDir dir;
  write_plain(dir.path() / "ten", "0123456789");
  fs::create_directory(dir.path() / "folder");
  struct Case {
    const char* name;
    fs::path path;
    std::size_t limit;
    Outcome outcome;
    std::string bytes;
  };
  // The limit is inclusive: ten bytes with a limit of 10 are read, with 9 the outcome is kTooLarge
  // and no bytes come back.
  const Case cases[] = {
      {"exactly the limit", dir.path() / "ten", 10, Outcome::kRead, "0123456789"},
      {"one byte over", dir.path() / "ten", 9, Outcome::kTooLarge, ""},
      {"missing", dir.path() / "none", 10, Outcome::kMissing, ""},
      {"missing folder on the way", dir.path() / "no" / "file", 10, Outcome::kMissing, ""},
      {"a folder", dir.path() / "folder", 10, Outcome::kFailed, ""},
  };
  for (const Case& c : cases) {
    SmallFileRead read = read_small_file(c.path, c.limit);
    EXPECT_EQ(read.outcome, c.outcome) << c.name;
    EXPECT_EQ(read.bytes, c.bytes) << c.name;
  }
  // Besides kFailed, a folder reports EISDIR in error.
  EXPECT_EQ(read_small_file(dir.path() / "folder", 10).error, EISDIR);
}

// A file its owner made read-only stays as it is, even for a user (root,
// an administrator) who could write it anyway.
TEST(FileIoTest, ReadOnlyFileIsNotReplaced) {
  test::TempDir dir;
  const fs::path file = dir.path() / "kept";
  write_plain(file, "original");
  fs::permissions(file, fs::perms::owner_read);
  // The read-only file is refused and, as the read below shows, keeps its bytes.
  EXPECT_FALSE(replace_file_contents(file, "new"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_small_file(file, 100).bytes, "original");
}

TEST(FileIoTest, StaleTemporaryFilesGoAndFreshOnesStay) {
  test::TempDir dir;
  const fs::path file = dir.path() / "settings.json";
  const fs::path stale = dir.path() / "settings.json.saving-abc123";
  const fs::path fresh = dir.path() / "settings.json.saving-def456";
  // This name has the same prefix but a different kind of suffix, and it stays even though it is
  // old.
  const fs::path other = dir.path() / "settings.json.saving-notours!";
  for (const fs::path& path : {stale, fresh, other}) write_plain(path, "partial");
  // Only stale is made five minutes old; fresh keeps the current time and stays.
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  ASSERT_TRUE(replace_file_contents(file, "x"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
}

TEST(FileIoTest, BackupKeepsTheOldBytesAfterAReplace) {
  test::TempDir dir;
  const fs::path file = dir.path() / "history.sqlite3";
  const fs::path backup = dir.path() / "history.sqlite3.bad";
  ASSERT_TRUE(replace_file_contents(file, "first"));
  write_plain(backup, "an older backup");
  // An existing backup is replaced: "an older backup" gives way to "first".
  ASSERT_TRUE(keep_backup(file, backup));
  ASSERT_TRUE(replace_file_contents(file, "second"));
  EXPECT_EQ(read_small_file(backup, 100).bytes, "first");
  EXPECT_EQ(read_small_file(file, 100).bytes, "second");
  // A missing source fails and leaves the backup as it was.
  EXPECT_FALSE(keep_backup(dir.path() / "none", backup));
  EXPECT_EQ(read_small_file(backup, 100).bytes, "first");
}

// UTF-8 text and paths agree both ways, Chinese and blanks included: the
// path made from the text names the same file as one made from char8_t
// text, and its text is the text it was made from.
TEST(FileIoTest, Utf8TextAndPathsRoundTrip) {
  struct Case {
    const char* text;
    const char8_t* same;
  };
  const Case cases[] = {
      {"", u8""},
      {"RegistrationKey.txt", u8"RegistrationKey.txt"},
      {"配置 砚舟", u8"配置 砚舟"},
      {"张伟/AppData/Roaming/yanzhou", u8"张伟/AppData/Roaming/yanzhou"},
      {"文章《春晓》.md", u8"文章《春晓》.md"},
      {"emoji 😀 folder", u8"emoji 😀 folder"},
  };
  for (const Case& c : cases) {
    const fs::path path = path_from_utf8(c.text);
    EXPECT_EQ(path, fs::path(c.same)) << c.text;
    EXPECT_EQ(path_to_utf8(path), c.text);
    // For the case with slashes the file name is only the last part, so the separators must be
    // read as separators both ways.
    EXPECT_EQ(path_to_utf8(path.filename()), path_to_utf8(fs::path(c.same).filename())) << c.text;
  }
}

TEST(FileIoTest, FileInAChineseFolderIsWrittenAndReadByItsUtf8Path) {
  test::TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  // The folder path is built as UTF-8 text with "/" added, then turned back into a path.
  const std::string folder_text = path_to_utf8(temp.path()) + "/配置 砚舟";
  const fs::path folder = path_from_utf8(folder_text);
  ASSERT_TRUE(fs::create_directory(folder));
  const fs::path file = path_from_utf8(folder_text + "/设置.json");
  ASSERT_TRUE(replace_file_contents(file, "{}"));
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"配置 砚舟"});
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"设置.json"});
  // Read through a path built from char8_t parts, not from the UTF-8 text, so both routes must
  // name the same file.
  const SmallFileRead read = read_small_file(temp.path() / fs::path(u8"配置 砚舟") / fs::path(u8"设置.json"), 16);
  EXPECT_EQ(read.outcome, Outcome::kRead);
  EXPECT_EQ(read.bytes, "{}");
}

}  // namespace
}  // namespace yz
