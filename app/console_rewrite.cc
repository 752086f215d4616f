#include "app/console_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>

#include <atomic>

#include "app/article_input.h"
#include "app/checked_output.h"
#include "app/controls.h"
#include "app/interrupt_guard.h"
#include "app/rewrite_job.h"
#include "app/main_window.h"
#include "app/ui_text.h"
#include "app/window_model.h"
#include "text/code_page.h"

namespace yz {
namespace {

std::string to_console(std::string_view gbk_text) { return to_lf(gbk_to_utf8(gbk_text)); }

class ConsoleMessageBoxes : public MessageBoxes {
 public:
  explicit ConsoleMessageBoxes(std::ostream& err) : err_(err) {}
  void show(const std::string& text, MessageIcon, const std::optional<std::string>&) override {
    err_ << to_console(text) << '\n';
  }

 private:
  std::ostream& err_;
};

// The console has no clipboard; the copy handler is never run here.
class NoClipboard : public Clipboard {
 public:
  void set_text(const std::string&) override {}
};

// The article read and decoded, or the exit code and the one-line message
// (already written to `err`) that refuse it.
struct ArticleOutcome {
  int exit_code = kExitSuccess;
  std::string text;  // UTF-8, "\n"
};

ArticleOutcome take_article(const ArticleBytes& input, const std::string& source,
                            std::ostream& err) {
  ArticleOutcome outcome;
  if (!input.ok) {
    err << "yanzhou: cannot read " << source << ": " << input.error << '\n';
    outcome.exit_code = kExitUsage;
    return outcome;
  }
  ArticleText article = input.too_long ? too_long_article() : decode_article(input.bytes);
  if (article.problem != ArticleText::Problem::kNone) {
    err << "yanzhou: " << source << ": " << article.message << '\n';
    outcome.exit_code = kExitUsage;
    return outcome;
  }
  outcome.text = std::move(article.text);
  return outcome;
}

ArticleBytes read_input(const CommandLine& line, std::istream* in, std::string& source) {
  if (line.input_file) {
    source = *line.input_file;
    return read_article_file(*line.input_file);
  }
  source = "standard input";
  return in != nullptr ? read_article_stream(*in) : read_article_descriptor(STDIN_FILENO);
}

// Runs the rewrite of the article (UTF-8, "\n") through the window's
// handlers. On success `result` is the result (UTF-8, "\n") and
// `count_line` the count label's text; a failure has been written to `err`.
int rewrite_article(const CommandLine& line, const std::string& article, std::ostream& err,
                    std::string& result, std::string& count_line) {
  const Settings& settings = line.settings;
  ensure_config_dir(settings);
  TranslateSettings translate_settings;
  if (settings.translate_url) translate_settings.endpoint = *settings.translate_url;
  auto client = std::make_shared<TranslateClient>(translate_settings);
  WindowModel model;
  ConsoleMessageBoxes message_boxes(err);
  NoClipboard clipboard;
  InlineTasks tasks;
  MainWindow window(model, client, settings, message_boxes, clipboard, tasks);

  auto interrupted = std::make_shared<std::atomic<bool>>(false);
  InterruptGuard guard(interrupted);
  window.set_cancel_token(CancelToken(interrupted));
  // Progress only where a person watches: a terminal.
  const bool show_progress = ::isatty(STDERR_FILENO) == 1;
  if (show_progress) {
    window.set_progress_callback([&err](const RewriteProgress& progress) {
      err << "\r改写中：" << progress.requests_done << "/" << progress.requests_expected << " 个请求"
          << std::flush;
    });
  }

  window.load_credentials();
  window.fill_source_languages();
  window.fill_target_languages();
  model.set_utf8_text(control::kArticle, to_crlf(article));
  window.rewrite();
  if (show_progress) err << "\r\x1b[K" << std::flush;
  if (line.stats) err << statistics_line(window.last_stats()) << '\n';
  if (window.last_cancelled()) {
    err << "yanzhou: 已取消\n";
    return kExitInterrupted;
  }
  if (window.last_failure()) return kExitRewriteFailed;

  result = to_lf(model.utf8_text(control::kResult));
  count_line = to_console(model.text(control::kCountLabel));
  return kExitSuccess;
}

// Both forms of the command; `in` and `out` null: the process's descriptors.
int run(const CommandLine& line, std::istream* in, std::ostream* out, std::ostream& err) {
  try {
    // A closed standard output is found before anything is sent; later the
    // number would be handed to the next file or socket opened, and the
    // result written there.
    if (out == nullptr && ::fcntl(STDOUT_FILENO, F_GETFD) == -1) {
      err << "yanzhou: cannot write the result: " << std::strerror(errno) << '\n';
      return kExitRewriteFailed;
    }
    std::string source;
    const ArticleBytes input = read_input(line, in, source);
    ArticleOutcome article = take_article(input, source, err);
    if (article.exit_code != kExitSuccess) return article.exit_code;

    std::string result, count_line;
    const int code = rewrite_article(line, article.text, err, result, count_line);
    if (code != kExitSuccess) return code;

    std::string failure;
    if (out != nullptr) {
      *out << result;
      out->flush();
      if (!*out) failure = "the output stream failed";
    } else {
      std::cout.flush();
      std::fflush(stdout);
      failure = write_all_and_close(STDOUT_FILENO, result);
    }
    if (!failure.empty()) {
      err << "yanzhou: cannot write the result: " << failure << '\n';
      return kExitRewriteFailed;
    }
    err << count_line << '\n';
    return kExitSuccess;
  } catch (const std::exception& error) {
    err << "yanzhou: " << error.what() << '\n';
    return kExitRewriteFailed;
  }
}

}  // namespace

int run_console_rewrite(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
  return run(line, &in, &out, err);
}

int run_console_rewrite_on_standard_streams(const CommandLine& line) {
  return run(line, nullptr, nullptr, std::cerr);
}

}  // namespace yz
