// What the batch dialogs show of a running batch: the state cells, the bar
// over all files, the bar of the running file, and the status lines.
#include "window/batch_progress.h"

#include <gtest/gtest.h>

namespace yz {
namespace {

using std::chrono::seconds;

BatchFile file_in(BatchFileState state) {
  BatchFile file;
  file.input = "a.txt";
  file.state = state;
  return file;
}

BatchCounts counts_of(std::size_t total, std::size_t done, std::size_t skipped, std::size_t failed,
                      std::size_t running) {
  BatchCounts counts;
  counts.total = total;
  counts.done = done;
  counts.skipped = skipped;
  counts.failed = failed;
  counts.running = running;
  return counts;
}

TEST(BatchProgress, FollowsTheFilesFromStartToEnd) {
  const BatchProgress::Clock::time_point start{seconds(1000)};
  BatchProgress progress;
  progress.start(counts_of(3, 0, 0, 0, 0));
  EXPECT_EQ(progress.overall().text, "0/3 个文件 · 0%");
  EXPECT_TRUE(progress.overall().text_visible);
  EXPECT_EQ(progress.overall().maximum, 300);

  // The first file is skipped, the second runs and is half done.
  progress.change(0, file_in(BatchFileState::kSkipped), counts_of(3, 0, 1, 0, 0), start);
  progress.change(1, file_in(BatchFileState::kRunning), counts_of(3, 0, 1, 0, 1), start);
  ASSERT_TRUE(progress.report(1, RewriteProgress{2, 4}));
  EXPECT_EQ(progress.state_text(1, file_in(BatchFileState::kRunning)), "进行中 50%");
  const BatchProgress::Bar overall = progress.overall();
  EXPECT_EQ(overall.value, 150);
  EXPECT_EQ(overall.text, "1/3 个文件 · 50%");
  const BatchProgress::Bar file = progress.file(1, start + seconds(6));
  EXPECT_EQ(file.value, 2);
  EXPECT_EQ(file.maximum, 4);
  EXPECT_EQ(file.text, "2/4 · 50% · 约剩 6 秒");
  EXPECT_TRUE(file.text_visible);
  EXPECT_EQ(BatchProgress::running_status(progress.counts()), "改写中：1/3（完成 0，跳过 1，失败 0）");

  // Once it is done its share is whole, its state plain, and a report that
  // arrives late changes nothing.
  progress.change(1, file_in(BatchFileState::kDone), counts_of(3, 1, 1, 0, 0), start + seconds(8));
  EXPECT_FALSE(progress.report(1, RewriteProgress{1, 4}));
  EXPECT_EQ(progress.state_text(1, file_in(BatchFileState::kDone)), "完成");
  EXPECT_EQ(progress.overall().value, 200);
  EXPECT_FALSE(progress.file(1, start + seconds(9)).text_visible);

  progress.finish(counts_of(3, 1, 1, 1, 0));
  EXPECT_EQ(progress.overall().value, 300);
  EXPECT_EQ(progress.overall().text, "3/3 个文件 · 100%");
  EXPECT_EQ(BatchProgress::finished_status(progress.counts(), false), "完成 1，跳过 1，失败 1");
  EXPECT_EQ(BatchProgress::finished_status(progress.counts(), true), "已取消：完成 1，跳过 1，失败 1");
}

TEST(BatchProgress, BarsStayInTheirRange) {
  struct Case {
    RewriteProgress reported;
    int value, maximum;
  };
  // The engine's expectation may lag its answers, or be missing.
  const Case cases[] = {
      {{3, 13}, 3, 13},
      {{5, 4}, 4, 4},
      {{0, 0}, 0, 1},
      {{-1, 2}, 0, 2},
  };
  for (const Case& c : cases) {
    BatchProgress progress;
    progress.start(counts_of(1, 0, 0, 0, 0));
    progress.change(0, file_in(BatchFileState::kRunning), counts_of(1, 0, 0, 0, 1), {});
    progress.report(0, c.reported);
    const BatchProgress::Bar file = progress.file(0, {});
    EXPECT_EQ(file.value, c.value) << c.reported.requests_done << "/" << c.reported.requests_expected;
    EXPECT_EQ(file.maximum, c.maximum) << c.reported.requests_done << "/" << c.reported.requests_expected;
    const BatchProgress::Bar overall = progress.overall();
    EXPECT_GE(overall.value, 0);
    EXPECT_LE(overall.value, overall.maximum);
  }
  // A batch without files shows no text on its bar and divides by nothing.
  BatchProgress empty;
  empty.start(BatchCounts{});
  EXPECT_FALSE(empty.overall().text_visible);
  EXPECT_EQ(empty.overall().value, 0);
}

}  // namespace
}  // namespace yz
