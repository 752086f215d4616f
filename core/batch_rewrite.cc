/*
 * Plans and runs a batch of article rewrites into one output folder. The constructor expands the
 * inputs into sorted, deduplicated paths, gives each an output path in out_dir, and fails at once
 * any file whose name clashes with an earlier file or whose output would land on an input. run()
 * makes the output folder, then starts up to `parallel` threads that take file indices from a
 * shared atomic counter and call run_file on each. run_file skips existing results unless forced,
 * then reads, decodes, rewrites and writes the result in one go. Every state change goes through
 * set_state, which holds mutex_ while it updates the file and calls the callback.
 */
#include "core/batch_rewrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/article_input.h"
#include "platform/file_io.h"
#include "platform/system_error_text.h"

namespace yz {
namespace {

namespace fs = std::filesystem;

// Upper bound on files rewritten at once when the count comes from the account's rate.
constexpr int kMostParallelFiles = 8;

bool is_article_name(const fs::path& path) {
  std::string extension = path_to_utf8(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".txt" || extension == ".html" || extension == ".htm" || extension == ".md" ||
         extension == ".markdown";
}

// The path that names the same file however it was written (through links,
// "..", a relative start); the path itself when even that fails.
std::string identity(const std::string& path) {
  std::error_code error;
  // weakly_canonical resolves the part of the path that exists and normalises the rest, so an
  // output not yet written still matches the same file reached another way.
  fs::path canonical = fs::weakly_canonical(path_from_utf8(path), error);
  return error ? path : path_to_utf8(canonical);
}

std::string failure_reason(const RewriteOutcome& outcome) {
  if (!outcome.failure) return "改写失败";
  const RewriteFailure& failure = *outcome.failure;
  // Example: code 7 with message "bad" gives "7 bad"; a negative code leaves the number out, and
  // an empty message becomes "改写失败".
  std::string reason = failure.error_code >= 0 ? std::to_string(failure.error_code) + " " : std::string();
  reason += failure.error_msg.empty() ? std::string("改写失败") : failure.error_msg;
  return reason;
}

}  // namespace

std::string_view batch_state_name(BatchFileState state) {
  switch (state) {
    case BatchFileState::kWaiting:
      return "等待";
    case BatchFileState::kRunning:
      return "进行中";
    case BatchFileState::kDone:
      return "完成";
    case BatchFileState::kSkipped:
      return "跳过";
    case BatchFileState::kFailed:
      return "失败";
    case BatchFileState::kCancelled:
      return "已取消";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::vector<std::string> expand_batch_inputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code error;
    const fs::path folder = path_from_utf8(input);
    // Anything not a folder (a file, a missing path, an unreadable one) is kept in normal form so
    // that run_file reports it.
    if (!fs::is_directory(folder, error)) {
      files.push_back(path_to_utf8(folder.lexically_normal()));
      continue;
    }
    const std::size_t before = files.size();
    // Listing stops at the first error; the entries found before it are kept.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
      std::error_code type_error;
      // An entry whose type cannot be read is left out.
      if (entry->is_regular_file(type_error) && is_article_name(entry->path())) {
        files.push_back(path_to_utf8(entry->path().lexically_normal()));
      }
    }
    // A folder that cannot be listed stays in as itself and fails.
    if (error && files.size() == before) files.push_back(path_to_utf8(folder.lexically_normal()));
  }
  // Sorting comes first, so of two names for one file the one earlier in sorted order is kept.
  std::sort(files.begin(), files.end());
  std::set<std::string> seen;
  std::vector<std::string> unique;
  for (std::string& file : files) {
    // insert fails for an identity already seen, and that later name is dropped.
    if (seen.insert(identity(file)).second) unique.push_back(std::move(file));
  }
  return unique;
}

int parallel_files_for_rate(double requests_per_second) {
  // The negated test also sends NaN, zero and negative rates to 1.
  if (!(requests_per_second > 1)) return 1;
  if (requests_per_second >= kMostParallelFiles) return kMostParallelFiles;
  // Example: 2.5 requests a second gives ceil(2.5) = 3 files.
  return static_cast<int>(std::ceil(requests_per_second));
}

std::string write_file_atomically(const std::string& path, std::string_view contents) {
  return replace_shared_file(path_from_utf8(path), contents);
}

BatchRewrite::BatchRewrite(RewriteService& service, const std::vector<std::string>& inputs, BatchOptions options)
    : service_(service), options_(std::move(options)) {
  const std::vector<std::string> paths = expand_batch_inputs(inputs);
  std::set<std::string> input_identities;
  // All identities are gathered first, so an output landing on any input, even one later in the
  // list, is caught.
  for (const std::string& path : paths) input_identities.insert(identity(path));

  std::vector<std::pair<std::string, std::string>> names;  // file name, input that took it
  for (const std::string& path : paths) {
    BatchFile file;
    file.input = path;
    const fs::path name = path_from_utf8(path).filename();
    // A path ending in a separator, "." or ".." has no file name to write under.
    if (name.empty() || name == "." || name == "..") {
      file.state = BatchFileState::kFailed;
      file.reason = "不是文件";
    } else {
      file.output = path_to_utf8(path_from_utf8(options_.out_dir) / name);
      // Names are compared in their UTF-8 form; the first path with a name keeps it, and later
      // ones fail naming that path.
      auto earlier = std::find_if(names.begin(), names.end(),
                                  [&](const auto& taken) { return taken.first == path_to_utf8(name); });
      if (earlier != names.end()) {
        file.state = BatchFileState::kFailed;
        file.reason = "与 " + earlier->second + " 同名，结果会互相覆盖";
      } else if (input_identities.count(identity(file.output)) != 0) {
        file.state = BatchFileState::kFailed;
        file.reason = "结果会覆盖输入文件 " + file.output;
      }
      // The name is recorded even when this file failed, so later files with the same name fail as
      // well.
      names.emplace_back(path_to_utf8(name), path);
    }
    files_.push_back(std::move(file));
  }
}

BatchCounts BatchRewrite::counts() const {
  // Takes no lock itself; during run it is called with mutex_ held. Waiting files count only in
  // total.
  BatchCounts counts;
  counts.total = files_.size();
  for (const BatchFile& file : files_) {
    switch (file.state) {
      case BatchFileState::kWaiting:
        break;
      case BatchFileState::kRunning:
        ++counts.running;
        break;
      case BatchFileState::kDone:
        ++counts.done;
        break;
      case BatchFileState::kSkipped:
        ++counts.skipped;
        break;
      case BatchFileState::kFailed:
        ++counts.failed;
        break;
      case BatchFileState::kCancelled:
        ++counts.cancelled;
        break;
    }
  }
  return counts;
}

void BatchRewrite::set_state(std::size_t index, BatchFileState state, std::string reason) {
  std::lock_guard lock(mutex_);
  files_[index].state = state;
  files_[index].reason = std::move(reason);
  // The callback runs under the lock, so a callback that calls back into the batch would block on
  // it.
  if (on_change_) on_change_(index, files_[index], counts());
}

BatchCounts BatchRewrite::run(const BatchCallback& on_change, const CancelToken& cancel) {
  // Set before any worker starts and cleared after all have joined, so workers read it without a
  // race.
  on_change_ = on_change;
  if (on_change_) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      // Failures from planning are reported first, in file order, before any work.
      if (files_[i].state == BatchFileState::kFailed) on_change_(i, files_[i], counts());
    }
  }
  std::error_code error;
  fs::create_directories(path_from_utf8(options_.out_dir), error);
  // The folder counts as ready if it is a directory afterwards, whatever create_directories
  // reported.
  if (!fs::is_directory(path_from_utf8(options_.out_dir), error)) {
    const std::string reason =
        "无法建立输出文件夹 " + options_.out_dir + (error ? "：" + error.message() : std::string());
    for (std::size_t i = 0; i < files_.size(); ++i) {
      // Each waiting file fails with the same reason; planning failures keep their own.
      if (files_[i].state == BatchFileState::kWaiting) set_state(i, BatchFileState::kFailed, reason);
    }
    on_change_ = {};
    return counts();
  }

  // A given `parallel` overrides the count derived from the current job's rate.
  const int parallel = options_.parallel > 0 ? options_.parallel
                                             : parallel_files_for_rate(service_.current_job().tier.requests_per_second);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    while (!cancel.cancelled()) {
      // fetch_add hands each index to exactly one thread, so no file runs twice.
      const std::size_t index = next.fetch_add(1);
      if (index >= files_.size()) return;
      // Files failed in planning are passed over.
      if (files_[index].state == BatchFileState::kWaiting) run_file(index, cancel);
    }
  };
  // Never more threads than files; the caller's thread is one of them, so one fewer are started.
  // With no files none start and work() returns at once.
  const std::size_t thread_count = std::min<std::size_t>(static_cast<std::size_t>(parallel), files_.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < thread_count; ++i) threads.emplace_back(work);
  work();
  // Workers check cancel before taking an index, so files not yet taken stay kWaiting.
  for (std::thread& thread : threads) thread.join();
  on_change_ = {};
  return counts();
}

void BatchRewrite::run_file(std::size_t index, const CancelToken& cancel) {
  const std::string input = files_[index].input;
  const std::string output = files_[index].output;
  std::error_code error;
  // symlink_status makes even a dangling link at the output count as an existing result.
  if (!options_.force && fs::exists(fs::symlink_status(path_from_utf8(output), error))) {
    set_state(index, BatchFileState::kSkipped);
    return;
  }
  set_state(index, BatchFileState::kRunning);
  try {
    const ArticleBytes bytes = read_article_file(input);
    if (!bytes.ok) {
      set_state(index, BatchFileState::kFailed, "无法读取：" + bytes.error);
      return;
    }
    const ArticleFormat format = options_.format.value_or(article_format_for_file_name(input));
    // Bytes cut at the cap are never decoded; the file fails as too long.
    ArticleText article = bytes.too_long ? too_long_article() : decode_article(bytes.bytes, format);
    if (article.problem != ArticleText::Problem::kNone) {
      set_state(index, BatchFileState::kFailed, article.message);
      return;
    }
    RewriteRequest request;
    request.article = article.text;
    request.format = format;
    // The engine starts sending before it first looks at the token.
    if (cancel.cancelled()) {
      set_state(index, BatchFileState::kCancelled);
      return;
    }
    ProgressCallback progress;
    if (on_progress_) {
      // Progress reports take mutex_ too, so they never overlap state-change callbacks.
      progress = [this, index](const RewriteProgress& report) {
        std::lock_guard lock(mutex_);
        on_progress_(index, report);
      };
    }
    const RewriteReport report = service_.run(request, progress, cancel);
    if (report.outcome.cancelled) {
      set_state(index, BatchFileState::kCancelled);
      return;
    }
    if (!report.outcome.ok) {
      set_state(index, BatchFileState::kFailed, failure_reason(report.outcome));
      return;
    }
    // The result goes back in the page's charset when it had one; a write failure comes back as
    // text, not an exception.
    const std::string failure = write_file_atomically(output, encode_result(report.outcome.result, article));
    if (!failure.empty()) {
      set_state(index, BatchFileState::kFailed, "无法写入 " + output + "：" + failure);
      return;
    }
    set_state(index, BatchFileState::kDone);
  } catch (const std::exception& exception) {
    // Any exception from reading, decoding, rewriting or writing fails this file alone; its worker
    // goes on to the next index.
    set_state(index, BatchFileState::kFailed, exception.what());
  }
}

}  // namespace yz
