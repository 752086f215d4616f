// Exporting entries of a history list: the files written, the status line,
// and a folder that cannot take them.
#include "window/history_export.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "tests/support/temp_dir.h"

namespace yz {
namespace {

namespace fs = std::filesystem;

std::string contents_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<HistoryEntry> listed_entries() {
  std::vector<HistoryEntry> listed;
  for (int i = 1; i <= 3; ++i) {
    HistoryEntry entry;
    entry.id = i;
    entry.time = 1765000000 + i;
    entry.article = "原文 " + std::to_string(i);
    entry.result = "结果 " + std::to_string(i);
    listed.push_back(entry);
  }
  return listed;
}

TEST(HistoryExport, WritesTheChosenRowsAndSaysWhere) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "导出";
  fs::create_directory(folder);
  const std::vector<HistoryEntry> listed = listed_entries();
  const HistoryExport exported = export_history_rows(listed, {0, 2, 7}, folder);
  EXPECT_TRUE(exported.ok);
  EXPECT_EQ(exported.written, 2);
  EXPECT_EQ(exported.status, "已导出 2 条到 " + path_to_utf8(folder));
  std::vector<std::string> texts;
  for (const fs::directory_entry& file : fs::directory_iterator(folder)) texts.push_back(contents_of(file.path()));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"原文 1", "原文 3", "结果 1", "结果 3"}));
}

TEST(HistoryExport, StopsAtAFolderThatCannotTakeTheFiles) {
  test::TempDir dir;
  // A plain file where the folder should be: nothing can be written in it,
  // for root as well.
  const fs::path not_a_folder = dir.path() / "file";
  std::ofstream(not_a_folder) << "x";
  const HistoryExport exported = export_history_rows(listed_entries(), {0, 1}, not_a_folder);
  EXPECT_FALSE(exported.ok);
  EXPECT_EQ(exported.written, 0);
  EXPECT_NE(exported.status.find("无法写入"), std::string::npos) << exported.status;
}

}  // namespace
}  // namespace yz
