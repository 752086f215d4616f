// MainWindow: the handlers of the program's one window, working on a
// WindowModel and the program's one TranslateClient.
//
// The handlers know no toolkit: the Qt view and the console both drive this
// class, each with its own MessageBoxes, Clipboard and BackgroundTasks. All
// members are called on the GUI thread. The network exchanges (the two
// translate calls of a rewrite, the start-up fetches) run through
// BackgroundTasks, so the window stays responsive; while a rewrite runs the
// rewrite button (and everything else that changes the credentials) is
// switched off in the model, so no rewrite can start inside another. The
// model, the client, the settings and the services must outlive this object
// and every task it started (the client is shared with the tasks).
#ifndef YANZHOU_APP_MAIN_WINDOW_H_
#define YANZHOU_APP_MAIN_WINDOW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/settings.h"
#include "app/window_model.h"
#include "app/window_services.h"
#include "translate/translate_client.h"

namespace yz {

class MainWindow {
 public:
  // Writes every control's initial caption into the model.
  // The client is shared with the tasks that use it, so a task still running
  // when the window goes keeps it alive.
  MainWindow(WindowModel& model, std::shared_ptr<TranslateClient> client, const Settings& settings,
             MessageBoxes& message_boxes, Clipboard& clipboard, BackgroundTasks& tasks);

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Window created: load_credentials, fill_source_languages,
  // fill_target_languages, fetch_service_documents, in that order.
  void on_created();
  // Window closed: runs the close callback (which ends the program).
  void on_close();

  // The rewrite button: pass 1 (Chinese to English) into ToContent, then
  // rewrite_second_pass. Does nothing while a rewrite is running.
  void rewrite();
  // Pass 2 (English back to Chinese) from ToContent into the result box.
  void rewrite_second_pass();

  void replace_keywords();
  void copy_result();
  void clear_source();

  // Fetches the configuration document (stored as the credentials file for
  // the next start when it is a JSON object served with status 200) and the
  // announcement (shown in the label). Skipped without a service base URL.
  void fetch_service_documents();

  void load_credentials();
  void fill_source_languages();
  void fill_target_languages();
  void save_credentials();

  // Stores new credentials (from the settings dialog): trims blanks, writes
  // the hidden boxes and saves them. Ignored while a rewrite runs.
  void set_credentials(const std::string& app_id, const std::string& secret_key);

  bool rewrite_running() const { return rewrite_running_; }
  // The outcome of the last finished rewrite: nullopt after success, else
  // the failed call's result.
  const std::optional<TranslateResult>& last_failure() const { return last_failure_; }

  // Called when a rewrite has finished (either way) and when the start-up
  // fetches are done. Empty: none.
  void set_rewrite_finished_callback(std::function<void()> callback) {
    rewrite_finished_ = std::move(callback);
  }
  void set_start_up_finished_callback(std::function<void()> callback) {
    start_up_finished_ = std::move(callback);
  }
  void set_close_callback(std::function<void()> callback) { close_ = std::move(callback); }

  // The window title: the program's name and version, and the site address
  // when one is configured. GBK.
  std::string title() const;

 private:
  void finish_first_pass(const TranslateResult& result);
  void finish_second_pass(const TranslateResult& result);
  void report_failure(const TranslateResult& result);
  void set_busy(bool busy);

  WindowModel& model_;
  std::shared_ptr<TranslateClient> client_;
  const Settings& settings_;
  MessageBoxes& message_boxes_;
  Clipboard& clipboard_;
  BackgroundTasks& tasks_;
  bool rewrite_running_ = false;
  std::optional<TranslateResult> last_failure_;
  std::function<void()> rewrite_finished_;
  std::function<void()> start_up_finished_;
  std::function<void()> close_;
};

// "伪原创：" followed by half the byte count and "字" (GBK): 6 bytes give
// "伪原创：3字", 5 bytes "伪原创：2.5字".
std::string count_label_text(std::size_t gbk_bytes);

// "错误代码: <code>\r\n错误信息: <message>" (GBK), as a failed pass reports it.
std::string failure_lines(const TranslateResult& result);

}  // namespace yz

#endif  // YANZHOU_APP_MAIN_WINDOW_H_
