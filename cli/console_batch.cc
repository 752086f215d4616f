/*
 * Runs a batch rewrite from the console. It loads the credentials into a TranslateClient, builds a
 * RewriteService and a BatchRewrite over the command line's inputs, and runs the batch with one
 * cancel flag that the InterruptGuard and the CancelToken share. While the batch runs, a callback
 * redraws a single terminal line with the progress. Afterwards a summary, any history problem and
 * each failed file's reason go to err, and an interrupt outranks failures in the exit code.
 */
#include "cli/console_batch.h"

#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "cli/console_rewrite.h"
#include "core/batch_rewrite.h"
#include "core/rewrite_service.h"
#include "platform/interrupt_guard.h"
#include "platform/terminal.h"
#include "rewrite/article_format.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// Counts that are neither done, skipped nor failed are reported as unfinished. For example, total
// 10 with 6 done, 1 skipped and 1 failed gives "完成 6，跳过 1，失败 1，未完成 2"; with nothing left over the
// last part is left out.
std::string summary_line(const BatchCounts& counts) {
  std::string line = "完成 " + std::to_string(counts.done) + "，跳过 " + std::to_string(counts.skipped) + "，失败 " +
                     std::to_string(counts.failed);
  const std::size_t unfinished = counts.total - counts.done - counts.skipped - counts.failed;
  if (unfinished > 0) line += "，未完成 " + std::to_string(unfinished);
  return line;
}

}  // namespace

int run_console_batch(const CommandLine& line, std::ostream& err, bool progress) {
  try {
    const Settings& settings = line.settings;
    ensure_config_dir(settings);
    TranslateSettings translate_settings;
    if (settings.translate_url) translate_settings.endpoint = *settings.translate_url;
    auto client = std::make_shared<TranslateClient>(translate_settings);
    const CredentialsLoad load = client->init(settings.credentials_file());
    // Nothing is sent without usable keys. The load's own message is preferred, and only when it
    // is empty does the line name the credentials file instead.
    if (!client->has_usable_credentials()) {
      const std::string problem = load.message();
      err << "yanzhou: "
          << (problem.empty() ? "没有可用的 AppID 和密钥（" + settings.credentials_path() + "）" : problem) << '\n';
      return kExitRewriteFailed;
    }
    RewriteService service(settings, client);

    BatchOptions options;
    options.out_dir = line.out_dir;
    options.force = line.force;
    if (line.format) options.format = parse_article_format(*line.format);
    BatchRewrite batch(service, line.batch_inputs, options);

    auto interrupted = std::make_shared<std::atomic<bool>>(false);
    InterruptGuard guard(interrupted);
    BatchCallback on_change;
    if (progress) {
      // The carriage return and the erase-line escape redraw one line in place, so each change
      // overwrites the previous count rather than adding a line.
      on_change = [&err](std::size_t, const BatchFile&, const BatchCounts& counts) {
        err << "\r\x1b[K批量：" << counts.finished() << "/" << counts.total << "（进行中 " << counts.running
            << "，失败 " << counts.failed << "）" << std::flush;
      };
    }
    const BatchCounts counts = batch.run(on_change, CancelToken(interrupted));
    // Clears the progress line so the summary does not start in the middle of the last count.
    if (progress) err << "\r\x1b[K" << std::flush;

    err << summary_line(counts) << '\n';
    if (const std::optional<std::string> problem = service.take_history_problem()) {
      err << "yanzhou: " << *problem << '\n';
    }
    for (const BatchFile& file : batch.files()) {
      if (file.state == BatchFileState::kFailed) err << "失败：" << file.input << "：" << file.reason << '\n';
    }
    // Checked before the failure count, so an interrupted batch exits with kExitInterrupted even
    // when some files failed.
    if (interrupted->load()) {
      err << "yanzhou: 已取消\n";
      return kExitInterrupted;
    }
    return counts.failed > 0 ? kExitRewriteFailed : kExitSuccess;
  } catch (const std::exception& error) {
    err << "yanzhou: " << error.what() << '\n';
    return kExitRewriteFailed;
  }
}

int run_console_batch_on_standard_streams(const CommandLine& line) {
  return run_console_batch(line, std::cerr, is_terminal(StandardStream::kError));
}

}  // namespace yz
