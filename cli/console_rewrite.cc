#include "cli/console_rewrite.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

#include "core/api_error_advice.h"
#include "core/article_input.h"
#include "core/quota.h"
#include "core/rewrite_job.h"
#include "core/rewrite_service.h"
#include "core/ui_text.h"
#include "platform/checked_output.h"
#include "platform/interrupt_guard.h"
#include "platform/system_error_text.h"
#include "platform/terminal.h"
#include "rewrite/article_format.h"
#include "rewrite/character_count.h"
#include "rewrite/originality.h"
#include "rewrite/route.h"
#include "rewrite/text_diff.h"
#include "text/code_page.h"
#include "text/line_breaks.h"
#include "translate/utf8_json.h"

namespace yz {
namespace {

// The article read and decoded, or the exit code and the one-line message
// (already written to `err`) that refuse it.
struct ArticleOutcome {
  int exit_code = kExitSuccess;
  ArticleText article;  // text: UTF-8, "\n" (HTML and Markdown: their own line ends)
};

constexpr char kStandardInput[] = "标准输入";

// How the article is written: as asked, else as its file's name says.
ArticleFormat format_of(const CommandLine& line) {
  return line.format       ? *parse_article_format(*line.format)
         : line.input_file ? article_format_for_file_name(*line.input_file)
                           : ArticleFormat::kText;
}

ArticleOutcome take_article(const ArticleBytes& input, const std::string& source, ArticleFormat format,
                            std::ostream& err) {
  ArticleOutcome outcome;
  if (!input.ok) {
    // A file name is set off by a blank; "标准输入" joins the verb.
    err << "yanzhou: 无法读取" << (source == kStandardInput ? "" : " ") << source << "：" << input.error << '\n';
    outcome.exit_code = kExitUsage;
    return outcome;
  }
  ArticleText article = input.too_long ? too_long_article() : decode_article(input.bytes, format);
  if (article.problem != ArticleText::Problem::kNone) {
    err << "yanzhou: " << source << "：" << article.message << '\n';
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
  source = kStandardInput;
  return in != nullptr ? read_article_stream(*in) : read_article_descriptor(STDIN_FILENO);
}

// The --json answer: the result and its figures, or the failure.
std::string rewrite_json(const RewriteReport& report) {
  const RewriteOutcome& outcome = report.outcome;
  if (!outcome.ok) {
    const RewriteFailure failure = outcome.failure.value_or(RewriteFailure{});
    return "{\"error_code\":" + std::to_string(failure.error_code) + ",\"error_msg\":" + json_quote(failure.error_msg) +
           ",\"advice\":" + json_quote(failure.advice) + engines_json(outcome.stats) + "}";
  }
  char originality[32];
  std::snprintf(originality, sizeof originality, "%.1f", report.originality);
  std::string lost = "[";
  for (std::size_t i = 0; i < report.protected_lost.size(); ++i) {
    if (i) lost += ',';
    lost += json_quote(report.protected_lost[i]);
  }
  lost += "]";
  std::string route = "[";
  for (const std::string& code : split_route(report.route)) {
    if (route.size() > 1) route += ',';
    route += json_quote(code);
  }
  route += "]";
  return "{\"result\":" + json_quote(outcome.result) + ",\"count_text\":" + json_quote(report.count.label()) +
         ",\"count\":" + report.count.number() +
         ",\"originality\":" + (report.originality >= 0 ? originality : "null") +
         ",\"protected_kept\":" + std::to_string(report.protected_kept) + ",\"protected_lost\":" + lost +
         ",\"route\":" + route + ",\"requests\":" + std::to_string(outcome.stats.requests) +
         ",\"retries\":" + std::to_string(outcome.stats.retries) +
         ",\"billed_chars\":" + std::to_string(outcome.stats.billed_chars) +
         ",\"elapsed_ms\":" + std::to_string(outcome.stats.elapsed.count()) + engines_json(outcome.stats) + "}";
}

// The lines a failed rewrite leaves on the console: the error code and
// message as the window's error box shows them, then what to do.
std::string failure_text(const RewriteFailure& failure) {
  std::string text = "错误代码: " + std::to_string(failure.error_code) + "\n错误信息: " + failure.error_msg;
  const std::string advice =
      failure.advice.empty() ? gbk_to_utf8(api_error_advice(failure.error_code)) : failure.advice;
  if (!advice.empty()) text += "\n\n" + to_lf(advice);
  return text;
}

// Where the answer to a question can come from: the terminal the person
// running the command types at, when standard input is that terminal and
// does not carry the article.
// rewrite_article()'s answer when the person asked declined: nothing was
// sent, and nothing is written.
constexpr int kDeclined = -1;

struct Asking {
  std::istream* terminal = nullptr;  // null: nobody can answer
  bool article_on_input = false;     // standard input carries the article
};

bool is_yes(std::string answer) {
  const std::size_t first = answer.find_first_not_of(" \t\r");
  const std::size_t last = answer.find_last_not_of(" \t\r");
  answer = first == std::string::npos ? std::string() : answer.substr(first, last - first + 1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "是";
}

// Before a rewrite past the month's free allowance: asks at the terminal
// when someone can answer there, and says on `err` that the rewrite goes on
// (and why nobody was asked) otherwise. False when the answer is no.
bool allowance_allows(const AllowanceExcess& excess, const Asking& asking, std::ostream& err) {
  const std::string notice = allowance_notice(excess.billed_chars, excess.estimate, excess.free_chars);
  if (asking.terminal == nullptr) {
    const char* why = asking.article_on_input ? "文章从标准输入读取，无法在那里回答" : "没有在终端上运行，无人可以回答";
    err << "yanzhou: " << notice << "。" << why << "，改写照常进行，超出的部分按量计费。\n";
    return true;
  }
  err << "yanzhou: " << notice << "，超出的部分按量计费。是否继续？[y/N] " << std::flush;
  std::string answer;
  if (std::getline(*asking.terminal, answer) && is_yes(answer)) return true;
  err << "yanzhou: 已取消，没有发送任何内容\n";
  return false;
}

// Runs the rewrite of the article (UTF-8) through the rewrite service. On
// success `report` holds the result; a failure has been written to `err`.
int rewrite_article(const CommandLine& line, const std::string& article, const Asking& asking, std::ostream& err,
                    RewriteReport& report) {
  const Settings& settings = line.settings;
  ensure_config_dir(settings);
  TranslateSettings translate_settings;
  if (settings.translate_url) translate_settings.endpoint = *settings.translate_url;
  auto client = std::make_shared<TranslateClient>(translate_settings);
  const CredentialsLoad load = client->init(settings.credentials_file());
  if (load.state == CredentialsLoad::State::kUnreadable) err << load.message() << '\n';
  RewriteService service(settings, client);

  RewriteRequest request;
  request.article = article;
  request.format = format_of(line);
  request.protect = line.protect;
  request.route = line.route;
  request.strength = line.strength;
  if (const std::optional<AllowanceExcess> excess = service.allowance_excess(request)) {
    if (!allowance_allows(*excess, asking, err)) return kDeclined;
  }

  auto interrupted = std::make_shared<std::atomic<bool>>(false);
  InterruptGuard guard(interrupted);
  // Progress only where a person watches: a terminal.
  const bool show_progress = is_terminal(StandardStream::kError);
  ProgressCallback progress;
  if (show_progress) {
    progress = [&err](const RewriteProgress& done) {
      err << "\r改写中：" << done.requests_done << "/" << done.requests_expected << " 个请求" << std::flush;
    };
  }
  report = service.run(request, progress, CancelToken(interrupted));
  if (show_progress) err << "\r\x1b[K" << std::flush;
  if (report.history_problem) err << "yanzhou: " << *report.history_problem << '\n';
  const RewriteOutcome& outcome = report.outcome;
  // An engine that failed for good and the one that took over: one line each.
  for (const EngineFallback& fallback : outcome.stats.fallbacks) {
    err << "yanzhou: " << fallback_notice(fallback) << '\n';
  }
  if (line.stats) {
    err << statistics_line(outcome.stats);
    if (report.originality >= 0) err << "，" << format_originality(report.originality);
    if (report.protected_kept + report.protected_lost.size() > 0) {
      err << "，锁定词保留 " << report.protected_kept << " 处，丢失 " << report.protected_lost.size() << " 个";
    }
    err << '\n';
  }
  if (!report.protected_lost.empty()) err << lost_terms_text(report.protected_lost) << '\n';
  if (outcome.cancelled) {
    err << "yanzhou: 已取消\n";
    return kExitInterrupted;
  }
  if (!outcome.ok) {
    if (!line.json) err << failure_text(outcome.failure.value_or(RewriteFailure{})) << '\n';
    return kExitRewriteFailed;
  }
  return kExitSuccess;
}

// Without both keys nothing is sent: one line that names what is missing,
// the credentials file, and the two ways to enter the keys. Empty when the
// keys are there (an unreadable file is reported by the rewrite itself).
std::string missing_keys_message(const Settings& settings) {
  TranslateSettings translate_settings;
  if (settings.translate_url) translate_settings.endpoint = *settings.translate_url;
  TranslateClient client(translate_settings);
  client.init(settings.credentials_file());
  const std::string missing = missing_keys(client);
  if (missing.empty()) return {};
  return missing_keys_line(missing, settings.credentials_path());
}

// Both forms of the command; `in` and `out` null: the process's descriptors.
int run(const CommandLine& line, std::istream* in, std::ostream* out, std::ostream& err, const Asking& asking) {
  try {
    // A closed standard output is found before anything is sent; later the
    // number would be handed to the next file or socket opened, and the
    // result written there.
    if (out == nullptr && !is_open(StandardStream::kOutput)) {
      err << "yanzhou: 无法写出结果：" << system_error_text(EBADF) << '\n';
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

    RewriteReport report;
    const int code = rewrite_article(line, article.article.text, asking, err, report);
    if (code == kDeclined) return kExitDeclined;
    std::string result = code == kExitSuccess ? report.outcome.result : std::string();
    if (line.json && code != kExitInterrupted) {
      // One object on standard output, also for a failure.
      result = rewrite_json(report) + "\n";
    } else if (code != kExitSuccess) {
      return code;
    } else if (line.diff) {
      const bool colour = out == nullptr && is_terminal(StandardStream::kOutput);
      const std::string before = report.text_result == report.outcome.result ? article.article.text : std::string();
      const std::string after = to_lf(report.text_result);
      // Marked as 原创度 counts: a changed comma or line break is no rewritten text.
      if (!before.empty()) result = render_diff(before, after, originality_diff(before, after), colour);
    } else {
      // A page goes back in the charset it was read in.
      result = encode_result(result, article.article);
    }

    std::string failure;
    if (out != nullptr) {
      *out << result;
      out->flush();
      if (!*out) failure = "输出流出错";
    } else {
      std::cout.flush();
      std::fflush(stdout);
      failure = write_all_and_close(STDOUT_FILENO, result);
    }
    if (!failure.empty()) {
      err << "yanzhou: 无法写出结果：" << failure << '\n';
      return kExitRewriteFailed;
    }
    if (code != kExitSuccess) return code;
    if (!line.json) err << report.count.label() << '\n';
    return kExitSuccess;
  } catch (const std::exception& error) {
    err << "yanzhou: " << error.what() << '\n';
    return kExitRewriteFailed;
  }
}

}  // namespace

int run_console_rewrite(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
  return run(line, &in, &out, err, Asking{nullptr, !line.input_file});
}

int run_console_rewrite_on_standard_streams(const CommandLine& line) {
  Asking asking;
  asking.article_on_input = !line.input_file;
  // The question goes to standard error and the answer comes from standard
  // input: both must be the terminal, and the input must not be the article.
  if (!asking.article_on_input && is_terminal(StandardStream::kInput) && is_terminal(StandardStream::kError)) {
    asking.terminal = &std::cin;
  }
  return run(line, nullptr, nullptr, std::cerr, asking);
}

}  // namespace yz
