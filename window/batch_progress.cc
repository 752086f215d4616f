/*
 * Tracks a batch for its dialogs: the latest counts, plus, per running file index, a
 * ProgressEstimate and its last report. change() adds or removes the running entry, report()
 * updates only entries that exist, and start() and finish() clear them; the Bar and text getters
 * read this state.
 */
#include "window/batch_progress.h"

#include <algorithm>

namespace yz {

void BatchProgress::start(const BatchCounts& counts) {
  counts_ = counts;
  running_.clear();
}

void BatchProgress::change(std::size_t index, const BatchFile& file, const BatchCounts& counts, Clock::time_point now) {
  counts_ = counts;
  if (file.state == BatchFileState::kRunning) {
    // operator[] creates the entry on a file's first running state and restarts its estimate at
    // now.
    running_[index].estimate.start(now);
  } else {
    running_.erase(index);
  }
}

bool BatchProgress::report(std::size_t index, const RewriteProgress& progress) {
  auto running = running_.find(index);
  if (running == running_.end()) return false;
  running->second.progress = progress;
  return true;
}

void BatchProgress::finish(const BatchCounts& counts) {
  counts_ = counts;
  running_.clear();
}

std::string BatchProgress::state_text(std::size_t index, const BatchFile& file) const {
  std::string text(batch_state_name(file.state));
  if (auto running = running_.find(index); running != running_.end() && file.state == BatchFileState::kRunning) {
    text += " " + std::to_string(progress_percent(running->second.progress)) + "%";
  }
  return text;
}

BatchProgress::Bar BatchProgress::overall() const {
  // At least 1, so the percent division below never divides by zero on an empty batch.
  const int total = std::max<int>(1, static_cast<int>(counts_.total));
  // Three files, one finished, one running at 41%: value 141, maximum 300, text "1/3 个文件 · 47%".
  int value = static_cast<int>(counts_.finished()) * 100;
  for (const auto& [index, running] : running_) value += progress_percent(running.progress);
  Bar bar;
  bar.maximum = total * 100;
  // Clamped so progress reported past 100% cannot overflow the bar.
  bar.value = std::min(value, bar.maximum);
  bar.text = std::to_string(counts_.finished()) + "/" + std::to_string(counts_.total) + " 个文件 · " +
             std::to_string(value / total) + "%";
  bar.text_visible = counts_.total > 0;
  return bar;
}

BatchProgress::Bar BatchProgress::file(std::size_t index, Clock::time_point now) const {
  Bar bar;
  auto running = running_.find(index);
  if (running == running_.end()) return bar;
  const RewriteProgress& progress = running->second.progress;
  // A report expecting 0 requests still gives a maximum of 1, keeping the bar valid.
  bar.maximum = std::max(1, progress.requests_expected);
  bar.value = std::clamp(progress.requests_done, 0, bar.maximum);
  bar.text = running->second.estimate.text(progress, now);
  bar.text_visible = true;
  return bar;
}

std::string BatchProgress::summary(const BatchCounts& counts) {
  return "完成 " + std::to_string(counts.done) + "，跳过 " + std::to_string(counts.skipped) + "，失败 " +
         std::to_string(counts.failed);
}

std::string BatchProgress::running_status(const BatchCounts& counts) {
  return "改写中：" + std::to_string(counts.finished()) + "/" + std::to_string(counts.total) + "（" + summary(counts) +
         "）";
}

std::string BatchProgress::finished_status(const BatchCounts& counts, bool cancelled) {
  return cancelled ? "已取消：" + summary(counts) : summary(counts);
}

}  // namespace yz
