// BatchRewrite: many article files rewritten into one output folder, each
// result under its input's file name, side by side as far as the account's
// rate allows.
//
// A result is written whole or not at all (a temporary file beside it,
// flushed to disk, renamed into place), so a batch that was stopped leaves
// only finished results; run again without `force` it skips every file whose
// result is there and does the rest. A file that cannot be read, decoded or
// rewritten fails alone; the others go on.
//
// No output may replace an input or another output: a result whose path is
// one of the inputs, or that has the file name of an earlier input from
// another folder, fails with its reason instead (so an output folder that is
// also the input folder fails those files rather than overwriting them).
//
// Threading: run() blocks its caller and runs the rewrites on its own worker
// threads; the callback is called on those threads, one call at a time.
// The service must outlive run().
#ifndef YANZHOU_CORE_BATCH_REWRITE_H_
#define YANZHOU_CORE_BATCH_REWRITE_H_

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rewrite_service.h"
#include "rewrite/article_format.h"
#include "rewrite/rewrite_engine.h"

namespace yz {

enum class BatchFileState {
  kWaiting,  // not started
  kRunning,
  kDone,       // result written
  kSkipped,    // the result was there already
  kFailed,     // reason says why; no result written
  kCancelled,  // stopped while running; no result written
};

// "等待", "进行中", "完成", "跳过", "失败", "已取消" (UTF-8).
std::string_view batch_state_name(BatchFileState state);

struct BatchFile {
  std::string input;   // the article file, as given or found in a given folder
  std::string output;  // out_dir joined with the input's file name
  BatchFileState state = BatchFileState::kWaiting;
  std::string reason;  // kFailed: one line, UTF-8
};

struct BatchCounts {
  std::size_t total = 0;
  std::size_t done = 0, skipped = 0, failed = 0, cancelled = 0, running = 0;
  std::size_t finished() const { return done + skipped + failed + cancelled; }
};

struct BatchOptions {
  std::string out_dir;  // created when missing
  // Rewrite files whose result exists already (replacing the result).
  bool force = false;
  // Every file's format; not given: each from its file name.
  std::optional<ArticleFormat> format;
  // Files at once; 0: from the account's rate (see parallel_files_for_rate).
  int parallel = 0;
};

// Called for each change of one file's state (index into files()), with
// the counts after it.
using BatchCallback = std::function<void(std::size_t index, const BatchFile& file, const BatchCounts& counts)>;
// Called with each progress report of a running file's rewrite (index into
// files()).
using BatchProgressCallback = std::function<void(std::size_t index, const RewriteProgress& progress)>;

// The article files the inputs name, each path in its lexically normal form
// ("a/./b" is "a/b"), sorted, with duplicates (the same file reached twice,
// through a link say) dropped. A folder gives its regular files ending
// in .txt, .html, .htm, .md or .markdown (ASCII case ignored), not those of
// its subfolders; a file is taken whatever its name. A path that is neither
// (missing, say) is kept, so that its rewrite fails with the reason.
std::vector<std::string> expand_batch_inputs(const std::vector<std::string>& inputs);

// Rewrites side by side for an account allowing `requests_per_second`:
// one per request a second, rounded up, at least 1 and at most 8.
int parallel_files_for_rate(double requests_per_second);

class BatchRewrite {
 public:
  // Expands the inputs (expand_batch_inputs) and plans each file's output;
  // clashes are failed at once (see the top of this file).
  BatchRewrite(RewriteService& service, const std::vector<std::string>& inputs, BatchOptions options);

  // Every file in order, with its state now. Not to be called while run()
  // is running on another thread (use the callback).
  const std::vector<BatchFile>& files() const { return files_; }
  BatchCounts counts() const;

  // Runs every waiting file once; returns when all have finished, or, after
  // `cancel`, when the running ones have stopped (files not started stay
  // kWaiting). The callback first hears of the files failed by planning.
  // A result that was complete when cancel came is still written.
  BatchCounts run(const BatchCallback& on_change = {}, const CancelToken& cancel = CancelToken());
  // The next runs report the progress of each file's rewrite here, on the
  // batch's threads, one call at a time (with the state changes). Set it
  // before run().
  void set_progress_callback(BatchProgressCallback callback) { on_progress_ = std::move(callback); }

 private:
  void run_file(std::size_t index, const CancelToken& cancel);
  void set_state(std::size_t index, BatchFileState state, std::string reason = {});

  RewriteService& service_;
  BatchOptions options_;
  std::vector<BatchFile> files_;
  BatchCallback on_change_;
  BatchProgressCallback on_progress_;
  std::mutex mutex_;  // over the files' states and the callback's calls
};

// Writes `contents` to `path` whole or not at all: a new file (its mode
// 0666 less the umask, as any new document) in the same folder, flushed to
// disk, then renamed over `path`. The temporary file is removed on failure.
// Returns "" on success, else the system's description of the failure.
std::string write_file_atomically(const std::string& path, std::string_view contents);

}  // namespace yz

#endif  // YANZHOU_CORE_BATCH_REWRITE_H_
