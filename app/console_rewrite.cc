#include "app/console_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include <signal.h>

#include <atomic>

#include "app/controls.h"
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

// The whole file; false with errno set when it cannot be read (a folder
// included).
bool read_file(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

bool read_all(std::istream& in, std::string& bytes) {
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  bytes = buffer.str();
  return true;
}

}  // namespace

std::string decode_console_article(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  std::string text = is_valid_utf8(bytes) ? utf8_to_gbk(bytes) : std::string(bytes);
  return to_crlf(text);
}

namespace {

// Ctrl-C sets this; the rewrite sees it within a poll and stops.
std::atomic<bool>* interrupted_flag = nullptr;

extern "C" void on_interrupt(int) {
  if (interrupted_flag) interrupted_flag->store(true);
}

// Installs the Ctrl-C handler for the life of the object.
class InterruptGuard {
 public:
  explicit InterruptGuard(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {
    interrupted_flag = flag_.get();
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_int_);
    ::sigaction(SIGTERM, &action, &previous_term_);
  }
  ~InterruptGuard() {
    ::sigaction(SIGINT, &previous_int_, nullptr);
    ::sigaction(SIGTERM, &previous_term_, nullptr);
    interrupted_flag = nullptr;
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

// The article as Unicode: UTF-8 (a leading byte-order mark dropped), or GBK
// when the bytes are not valid UTF-8; "\r\n" line breaks, as the window
// keeps them.
std::string article_as_utf8(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  return to_crlf(is_valid_utf8(bytes) ? std::string(bytes) : gbk_to_utf8(bytes));
}

}  // namespace

int run_console_rewrite(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
  try {
    std::string bytes;
    if (line.input_file) {
      if (!read_file(*line.input_file, bytes)) {
        err << "yanzhou: cannot read " << *line.input_file << ": " << std::strerror(errno) << '\n';
        return kExitUsage;
      }
    } else if (!read_all(in, bytes)) {
      err << "yanzhou: cannot read standard input\n";
      return kExitUsage;
    }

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
    model.set_utf8_text(control::kArticle, article_as_utf8(bytes));
    window.rewrite();
    if (show_progress) err << "\r\x1b[K" << std::flush;
    if (line.stats) err << statistics_line(window.last_stats()) << '\n';
    if (window.last_cancelled()) {
      err << "yanzhou: 已取消\n";
      return kExitInterrupted;
    }
    if (window.last_failure()) return kExitRewriteFailed;

    out << to_lf(model.utf8_text(control::kResult));
    out.flush();
    err << to_console(model.text(control::kCountLabel)) << '\n';
    return kExitSuccess;
  } catch (const std::exception& error) {
    err << "yanzhou: " << error.what() << '\n';
    return kExitRewriteFailed;
  }
}

}  // namespace yz
