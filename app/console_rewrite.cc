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
#include "rewrite/article_format.h"
#include "rewrite/originality.h"
#include "rewrite/text_diff.h"
#include "rewrite/utf8_json.h"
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
  ArticleText article;  // text: UTF-8, "\n" (markup: its own line ends)
};

// How the article is written: as asked, else as its file's name says.
ArticleFormat format_of(const CommandLine& line) {
  return line.format ? *parse_article_format(*line.format)
         : line.input_file ? article_format_for_file_name(*line.input_file)
                           : ArticleFormat::kText;
}

ArticleOutcome take_article(const ArticleBytes& input, const std::string& source, ArticleFormat format,
                            std::ostream& err) {
  ArticleOutcome outcome;
  if (!input.ok) {
    err << "yanzhou: cannot read " << source << ": " << input.error << '\n';
    outcome.exit_code = kExitUsage;
    return outcome;
  }
  ArticleText article = input.too_long ? too_long_article() : decode_article(input.bytes, format);
  if (article.problem != ArticleText::Problem::kNone) {
    err << "yanzhou: " << source << ": " << article.message << '\n';
    outcome.exit_code = kExitUsage;
    return outcome;
  }
  outcome.article = std::move(article);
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

// The --json answer: the result and its figures, or the failure.
std::string rewrite_json(const RewriteReport& report, const std::string& result, const std::string& count_line) {
  const RewriteOutcome& outcome = report.outcome;
  if (!outcome.ok) {
    const RewriteFailure failure = outcome.failure.value_or(RewriteFailure{});
    return "{\"error_code\":" + std::to_string(failure.error_code) + ",\"error_msg\":" +
           json_quote(failure.error_msg) + ",\"advice\":" + json_quote(failure.advice) + "}";
  }
  const std::size_t bytes = gbk_byte_count(report.text_result);
  char count[32];
  std::snprintf(count, sizeof count, "%zu%s", bytes / 2, bytes % 2 ? ".5" : "");
  char originality[32];
  std::snprintf(originality, sizeof originality, "%.1f", report.originality);
  std::string lost = "[";
  for (std::size_t i = 0; i < report.protected_lost.size(); ++i) {
    if (i) lost += ',';
    lost += json_quote(report.protected_lost[i]);
  }
  lost += "]";
  std::string route = "[";
  std::size_t start = 0;
  while (start <= report.route.size()) {
    const std::size_t comma = std::min(report.route.find(',', start), report.route.size());
    if (route.size() > 1) route += ',';
    route += json_quote(std::string_view(report.route).substr(start, comma - start));
    start = comma + 1;
  }
  route += "]";
  return "{\"result\":" + json_quote(result) + ",\"count_text\":" + json_quote(count_line) +
         ",\"count\":" + count + ",\"originality\":" + (report.originality >= 0 ? originality : "null") +
         ",\"protected_kept\":" + std::to_string(report.protected_kept) + ",\"protected_lost\":" + lost +
         ",\"route\":" + route + ",\"requests\":" + std::to_string(outcome.stats.requests) +
         ",\"retries\":" + std::to_string(outcome.stats.retries) +
         ",\"billed_chars\":" + std::to_string(outcome.stats.billed_chars) +
         ",\"elapsed_ms\":" + std::to_string(outcome.stats.elapsed.count()) + "}";
}

// Runs the rewrite of the article (UTF-8, "\n") through the window's
// handlers. On success `result` is the result (UTF-8, "\n"; HTML and
// Markdown keep their line ends both ways) and `count_line` the count
// label's text; a failure has been written to `err`.
int rewrite_article(const CommandLine& line, const std::string& article, std::ostream& err,
                    std::string& result, std::string& count_line, RewriteReport& report) {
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

  RewriteRequest options;
  options.format = format_of(line);
  const bool plain = options.format == ArticleFormat::kText;
  options.protect = line.protect;
  options.route = line.route;
  options.strength = line.strength;
  window.set_request_options(options);

  window.load_credentials();
  window.fill_source_languages();
  window.fill_target_languages();
  model.set_utf8_text(control::kArticle, plain ? to_crlf(article) : article);
  window.rewrite();
  if (show_progress) err << "\r\x1b[K" << std::flush;
  report = window.last_report();
  if (line.stats) {
    err << statistics_line(window.last_stats());
    if (report.originality >= 0) err << "，" << format_originality(report.originality);
    if (report.protected_kept + report.protected_lost.size() > 0) {
      err << "，锁定词保留 " << report.protected_kept << " 处，丢失 " << report.protected_lost.size() << " 个";
    }
    err << '\n';
  }
  if (!report.protected_lost.empty()) err << to_lf(model.utf8_text(control::kStatusText)) << '\n';
  if (window.last_cancelled()) {
    err << "yanzhou: 已取消\n";
    return kExitInterrupted;
  }
  if (window.last_failure()) return kExitRewriteFailed;

  result = plain ? to_lf(model.utf8_text(control::kResult)) : model.utf8_text(control::kResult);
  count_line = to_console(model.text(control::kCountLabel));
  return kExitSuccess;
}

// Without both keys nothing is sent: one line that names what is missing,
// the credentials file, and the two ways to enter the keys. Empty when the
// keys are there (an unreadable file is reported by the rewrite itself).
std::string missing_keys_message(const Settings& settings) {
  TranslateSettings translate_settings;
  if (settings.translate_url) translate_settings.endpoint = *settings.translate_url;
  TranslateClient client(translate_settings);
  client.init(settings.credentials_path());
  const std::string missing = missing_keys(client);
  if (missing.empty()) return {};
  return "yanzhou: 尚未填写 " + missing + "（" + settings.credentials_path() +
         "）：请运行 yanzhou credentials 输入，或在窗口中点击“设置”按钮填写。";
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
    // Before the article is read: standard input may be a terminal that
    // would wait for an article that cannot be sent.
    if (const std::string message = missing_keys_message(line.settings); !message.empty()) {
      err << message << '\n';
      return kExitUsage;
    }
    std::string source;
    const ArticleBytes input = read_input(line, in, source);
    ArticleOutcome article = take_article(input, source, format_of(line), err);
    if (article.exit_code != kExitSuccess) return article.exit_code;

    std::string result, count_line;
    RewriteReport report;
    const int code = rewrite_article(line, article.article.text, err, result, count_line, report);
    if (line.json && code != kExitInterrupted) {
      // One object on standard output, also for a failure.
      result = rewrite_json(report, result, count_line) + "\n";
    } else if (code != kExitSuccess) {
      return code;
    } else if (line.diff) {
      const bool colour = out == nullptr && ::isatty(STDOUT_FILENO) == 1;
      const std::string before = report.text_result == report.outcome.result ? article.article.text : std::string();
      const std::string after = to_lf(report.text_result);
      if (!before.empty()) result = render_diff(before, after, diff_texts(before, after), colour);
    } else {
      // A page goes back in the charset it was read in.
      result = encode_result(result, article.article);
    }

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
    if (code != kExitSuccess) return code;
    if (!line.json) err << count_line << '\n';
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
