// BatchRewrite against the tiered fake API: resuming a stopped batch,
// --force, folders, name clashes, inputs that fail alone, and the atomic
// result writer.
#include "core/batch_rewrite.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/batch_test_support.h"
#include "text/code_page.h"

namespace yz {
namespace {

namespace fs = std::filesystem;
using test::BatchAccount;
using test::numbered_article;
using test::swapped;

// Collects each file's state in the order files() holds them.
std::vector<BatchFileState> states(const BatchRewrite& batch) {
  std::vector<BatchFileState> result;
  for (const BatchFile& file : batch.files()) result.push_back(file.state);
  return result;
}

// Writes article n as <folder>/<n>.txt for n in [0, count).
std::vector<fs::path> write_articles(const fs::path& folder, int count) {
  std::vector<fs::path> paths;
  for (int n = 0; n < count; ++n) {
    paths.push_back(folder / (std::to_string(n) + ".txt"));
    test::write_file(paths.back(), numbered_article(n));
  }
  return paths;
}

// parallel 1 runs the files one at a time in order. The fake delays each answer by 150 ms and the
// canceller fires 50 ms after file 2 starts, so the cancel lands while file 2's first request is
// still waiting.
TEST(BatchRewriteTest, StoppedBatchResumesWithFinishedFilesSkipped) {
  TieredFakeApi::Limits slow = BatchAccount::fast_limits();
  slow.delay = std::chrono::milliseconds(150);
  BatchAccount account(slow);
  const fs::path in = account.folder("in"), out = account.folder("out");
  write_articles(in, 5);
  BatchOptions options;
  options.out_dir = out.string();
  options.parallel = 1;

  {
    // Stopped while the third file's first request is on its way: its
    // rewrite is cancelled.
    BatchRewrite batch(account.service(), {in.string()}, options);
    CancelToken cancel;
    std::vector<std::string> seen;
    std::thread canceller;
    // The callback gets the index, the file and the running counts. seen records the index plus
    // the state name: "进行中" running, "完成" done, "已取消" cancelled.
    batch.run(
        [&](std::size_t index, const BatchFile& file, const BatchCounts&) {
          seen.push_back(std::to_string(index) + std::string(batch_state_name(file.state)));
          if (index == 2 && file.state == BatchFileState::kRunning) {
            canceller = std::thread([cancel] {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              cancel.cancel();
            });
          }
        },
        cancel);
    // joinable shows that the callback saw file 2 running and started the thread.
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    EXPECT_EQ(states(batch),
              (std::vector<BatchFileState>{BatchFileState::kDone, BatchFileState::kDone, BatchFileState::kCancelled,
                                           BatchFileState::kWaiting, BatchFileState::kWaiting}));
    EXPECT_EQ(seen, (std::vector<std::string>{"0进行中", "0完成", "1进行中", "1完成", "2进行中", "2已取消"}));
    // Only whole results, and no temporary file beside them.
    EXPECT_EQ(test::names_in(out), (std::vector<std::string>{"0.txt", "1.txt"}));
  }
  // Arrivals are counted before the second run so that only its requests are compared below.
  const std::size_t requests_before = account.fake().arrivals().size();
  {
    // A fresh batch over the same inputs skips the two files whose results exist, redoes the
    // cancelled one and runs the two that waited.
    BatchRewrite batch(account.service(), {in.string()}, options);
    const BatchCounts counts = batch.run();
    EXPECT_EQ(states(batch),
              (std::vector<BatchFileState>{BatchFileState::kSkipped, BatchFileState::kSkipped, BatchFileState::kDone,
                                           BatchFileState::kDone, BatchFileState::kDone}));
    EXPECT_EQ(counts.done, 3u);
    EXPECT_EQ(counts.skipped, 2u);
    EXPECT_EQ(counts.failed, 0u);
  }
  // Two requests (zh→en, en→zh) for each of the three files, none for the skipped.
  EXPECT_EQ(account.fake().arrivals().size() - requests_before, 6u);
  EXPECT_EQ(test::names_in(out), (std::vector<std::string>{"0.txt", "1.txt", "2.txt", "3.txt", "4.txt"}));
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(test::read_file(out / (std::to_string(n) + ".txt")), swapped(numbered_article(n))) << n;
  }
}

// A result already in the output folder counts as finished. Without force, 1.txt is skipped and
// its old text stays; with force, all three files are rewritten.
TEST(BatchRewriteTest, ForceRewritesExistingResultsAndWithoutItTheyStay) {
  BatchAccount account;
  const fs::path in = account.folder("in"), out = account.folder("out");
  write_articles(in, 3);
  test::write_file(out / "1.txt", "an older result");
  BatchOptions options;
  options.out_dir = out.string();

  BatchRewrite kept(account.service(), {in.string()}, options);
  kept.run();
  EXPECT_EQ(states(kept),
            (std::vector<BatchFileState>{BatchFileState::kDone, BatchFileState::kSkipped, BatchFileState::kDone}));
  EXPECT_EQ(test::read_file(out / "1.txt"), "an older result");

  options.force = true;
  BatchRewrite forced(account.service(), {in.string()}, options);
  const BatchCounts counts = forced.run();
  EXPECT_EQ(counts.done, 3u);
  EXPECT_EQ(test::read_file(out / "1.txt"), swapped(numbered_article(1)));
  EXPECT_EQ(test::names_in(out), (std::vector<std::string>{"0.txt", "1.txt", "2.txt"}));
}

TEST(BatchRewriteTest, FoldersGiveTheirArticleFilesSortedOnce) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "articles";
  // sub.txt is a folder despite its name.
  fs::create_directories(folder / "sub.txt");
  for (const char* name : {"b.txt", "a.HTML", "c.md", "d.markdown", "e.htm", "notes.doc", "f.TXT"}) {
    test::write_file(folder / name, "我们");
  }
  test::write_file(folder / "sub.txt" / "deeper.txt", "我们");
  test::write_file(dir.path() / "x.doc", "我们");
  fs::create_symlink(folder / "b.txt", dir.path() / "link.txt");

  const std::string f = folder.string();
  // A folder yields its .txt, .html, .htm, .md and .markdown files in any letter case, without
  // entering subfolders, so notes.doc and sub.txt/deeper.txt are left out. A file named directly
  // stays whatever its extension, and a missing path stays so that it can fail later. "/./b.txt",
  // the link to b.txt and the second copy of the folder add nothing, and the whole list comes out
  // sorted.
  const std::vector<std::string> expanded =
      expand_batch_inputs({f, (dir.path() / "x.doc").string(), f + "/./b.txt", (dir.path() / "missing.txt").string(),
                           (dir.path() / "link.txt").string(), f});
  EXPECT_EQ(expanded, (std::vector<std::string>{f + "/a.HTML", f + "/b.txt", f + "/c.md", f + "/d.markdown",
                                                f + "/e.htm", f + "/f.TXT", (dir.path() / "missing.txt").string(),
                                                (dir.path() / "x.doc").string()}));
}

// Inputs are sorted, so one/a.txt comes before two/a.txt and gets out/a.txt. two/a.txt would take
// the same name, so it fails with a reason naming one/a.txt.
TEST(BatchRewriteTest, ResultsNeverOverwriteEachOtherOrAnInput) {
  BatchAccount account;
  const fs::path one = account.folder("one"), two = account.folder("two");
  test::write_file(one / "a.txt", numbered_article(1));
  test::write_file(two / "a.txt", numbered_article(2));
  test::write_file(two / "b.txt", numbered_article(3));

  {
    BatchOptions options;
    options.out_dir = account.folder("out").string();
    BatchRewrite batch(account.service(), {two.string(), one.string()}, options);
    batch.run();
    ASSERT_EQ(batch.files().size(), 3u);
    EXPECT_EQ(batch.files()[0].state, BatchFileState::kDone);  // one/a.txt sorts first
    EXPECT_EQ(batch.files()[1].state, BatchFileState::kFailed);
    EXPECT_NE(batch.files()[1].reason.find((one / "a.txt").string()), std::string::npos) << batch.files()[1].reason;
    EXPECT_EQ(batch.files()[2].state, BatchFileState::kDone);
    EXPECT_EQ(test::read_file(fs::path(options.out_dir) / "a.txt"), swapped(numbered_article(1)));
  }
  {
    // The output folder is an input folder: its own files would be replaced.
    BatchOptions options;
    // Even with force, writing into an input folder fails every file, and the two inputs in that
    // folder keep their text.
    options.out_dir = two.string();
    options.force = true;
    BatchRewrite batch(account.service(), {one.string(), two.string()}, options);
    batch.run();
    for (const BatchFile& file : batch.files()) {
      EXPECT_EQ(file.state, BatchFileState::kFailed) << file.input;
    }
    EXPECT_EQ(test::read_file(two / "a.txt"), numbered_article(2));
    EXPECT_EQ(test::read_file(two / "b.txt"), numbered_article(3));
  }
}

// Files are sorted by name after expansion, so 0-missing.txt, named on its own, is index 0 and
// 3-refused.txt is index 3.
TEST(BatchRewriteTest, AFileThatCannotBeTakenFailsAlone) {
  BatchAccount account;
  const fs::path in = account.folder("in"), out = account.folder("out");
  // The zero byte makes this file binary: 13 bytes are two 3-byte characters, the zero and two
  // more.
  test::write_file(in / "1-binary.txt", std::string("我们\0文章", 13));
  test::write_file(in / "2-gbk.txt", utf8_to_gbk(numbered_article(2)));
  test::write_file(in / "3-refused.txt", numbered_article(3));
  test::write_file(in / "4-plain.txt", numbered_article(4));
  BatchOptions options;
  options.out_dir = out.string();
  options.parallel = 1;  // the fault below meets 3-refused.txt's first request
  BatchRewrite batch(account.service(), {in.string(), (in / "0-missing.txt").string()}, options);

  // The error is queued when file 3 starts, and since only one file runs at a time it meets
  // 3-refused.txt's first request.
  const BatchCounts counts = batch.run([&](std::size_t index, const BatchFile& file, const BatchCounts&) {
    if (index == 3 && file.state == BatchFileState::kRunning)
      account.fake().add_api_error("52003", "UNAUTHORIZED USER");
  });
  EXPECT_EQ(counts.done, 2u);
  EXPECT_EQ(counts.failed, 3u);
  struct Expected {
    const char* name;
    BatchFileState state;
    const char* reason_part;
  };
  const Expected expected[] = {
      {"0-missing.txt", BatchFileState::kFailed, "无法读取"},
      {"1-binary.txt", BatchFileState::kFailed, "不是文字"},
      {"2-gbk.txt", BatchFileState::kDone, ""},
      {"3-refused.txt", BatchFileState::kFailed, "52003"},
      {"4-plain.txt", BatchFileState::kDone, ""},
  };
  ASSERT_EQ(batch.files().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const BatchFile& file = batch.files()[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(fs::path(file.input).filename(), expected[i].name);
    EXPECT_EQ(file.state, expected[i].state);
    // For finished files reason_part is "", which find matches at position 0, so only failed files
    // really check their reason: "无法读取" cannot be read, "不是文字" is not text.
    EXPECT_NE(file.reason.find(expected[i].reason_part), std::string::npos) << file.reason;
  }
  // The GBK article is written back in UTF-8.
  EXPECT_EQ(test::read_file(out / "2-gbk.txt"), swapped(numbered_article(2)));
  EXPECT_EQ(test::names_in(out), (std::vector<std::string>{"2-gbk.txt", "4-plain.txt"}));
}

// The output path is a regular file, so the folder cannot be made, and every file fails with
// "无法建立输出文件夹" before any request.
TEST(BatchRewriteTest, AnOutputFolderThatCannotBeMadeFailsEveryFile) {
  BatchAccount account;
  const fs::path in = account.folder("in");
  write_articles(in, 2);
  test::write_file(in / "../not-a-folder", "x");
  BatchOptions options;
  options.out_dir = (in / "../not-a-folder").string();
  BatchRewrite batch(account.service(), {in.string()}, options);
  const BatchCounts counts = batch.run();
  EXPECT_EQ(counts.failed, 2u);
  EXPECT_NE(batch.files()[0].reason.find("无法建立输出文件夹"), std::string::npos) << batch.files()[0].reason;
  EXPECT_TRUE(account.fake().arrivals().empty());
}

// The table pins rounding up to whole files, with at least 1 and at most 8: 1.2 gives 2, 3 gives
// 3, and both 10 and 100 give 8.
TEST(BatchRewriteTest, ParallelFilesFollowTheRate) {
  const std::pair<double, int> cases[] = {{0.5, 1}, {1, 1}, {1.2, 2}, {10, 8}, {100, 8}, {3, 3}};
  for (auto [rate, files] : cases) EXPECT_EQ(parallel_files_for_rate(rate), files) << rate;
}

// The old file is 0600, yet the result gets 0644 from umask 022, so the mode follows the umask
// rather than the file it replaces. The previous umask is restored at once.
TEST(WriteFileAtomicallyTest, ReplacesWholeWithTheUmaskModeAndLeavesNothingOnFailure) {
  test::TempDir dir;
  const fs::path target = dir.path() / "result.txt";
  test::write_file(target, "old");
  ::chmod(target.c_str(), 0600);
  const mode_t previous = ::umask(022);
  // An empty string means success; a failure comes back as a message.
  EXPECT_EQ(write_file_atomically(target.string(), "新的结果\n"), "");
  ::umask(previous);
  EXPECT_EQ(test::read_file(target), "新的结果\n");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // A folder in the way of the rename: the failure is reported and the
  // temporary file is gone.
  fs::create_directories(dir.path() / "taken" / "inside");
  // A non-empty folder at the target cannot be replaced by rename, so the call fails, and the
  // folder afterwards holds only the two entries with no temporary file.
  EXPECT_NE(write_file_atomically((dir.path() / "taken").string(), "x"), "");
  EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"result.txt", "taken"}));
  // A missing parent folder makes the write fail too.
  EXPECT_NE(write_file_atomically((dir.path() / "missing" / "r.txt").string(), "x"), "");
}

}  // namespace
}  // namespace yz
