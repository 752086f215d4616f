// BatchProgress: what the "批量" dialogs show of a batch (batch_rewrite.h)
// from its reports: each running file's percent in the list, a bar over all
// files (finished files and the running ones' share), a bar for the file
// that reported last (requests answered, percent, time left) and the status
// lines. The Qt and the Win32 dialog both draw from it, so they say the same.
//
// A value fed on the GUI thread with the reports the batch's thread posts
// there; not thread-safe. Texts are UTF-8.
#ifndef YANZHOU_WINDOW_BATCH_PROGRESS_H_
#define YANZHOU_WINDOW_BATCH_PROGRESS_H_

#include <cstddef>
#include <map>
#include <string>

#include "core/batch_rewrite.h"
#include "rewrite/rewrite_engine.h"
#include "window/progress_estimate.h"

namespace yz {

class BatchProgress {
 public:
  using Clock = ProgressEstimate::Clock;

  // A progress bar's state: value of 0..maximum and the text it shows.
  struct Bar {
    int value = 0;
    int maximum = 1;
    std::string text;
    bool text_visible = false;
  };

  // A batch with these counts begins; no file runs yet.
  void start(const BatchCounts& counts);
  // A file's state changed (the batch's change callback); a file that now
  // runs is timed from `now`.
  void change(std::size_t index, const BatchFile& file, const BatchCounts& counts, Clock::time_point now);
  // A running file's report. False, keeping nothing, for a file that no
  // longer runs (a report that arrives after its end).
  bool report(std::size_t index, const RewriteProgress& progress);
  // The batch has ended with these counts; nothing runs.
  void finish(const BatchCounts& counts);

  const BatchCounts& counts() const { return counts_; }

  // The list's state cell: the state's name, a running file's with its
  // percent ("进行中 42%").
  std::string state_text(std::size_t index, const BatchFile& file) const;
  // Each file counts 100: a finished one whole, a running one by its
  // percent. Text "1/3 个文件 · 47%", shown once the batch has files.
  Bar overall() const;
  // The running file `index`: requests answered of those expected, with
  // ProgressEstimate's text at `now`. An empty bar when it does not run.
  Bar file(std::size_t index, Clock::time_point now) const;

  // "完成 1，跳过 0，失败 2".
  static std::string summary(const BatchCounts& counts);
  // While it runs: "改写中：2/5（完成 1，跳过 0，失败 1）".
  static std::string running_status(const BatchCounts& counts);
  // At the end: the summary, after "已取消：" when cancelled.
  static std::string finished_status(const BatchCounts& counts, bool cancelled);

 private:
  struct Running {
    ProgressEstimate estimate;
    RewriteProgress progress;
  };

  BatchCounts counts_;
  std::map<std::size_t, Running> running_;
};

}  // namespace yz

#endif  // YANZHOU_WINDOW_BATCH_PROGRESS_H_
