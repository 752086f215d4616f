// MainWindow: the handlers of the program's one window, working on a
// WindowModel and the program's one TranslateClient.
//
// The handlers know no toolkit: the Qt view and the console both drive this
// class, each with its own MessageBoxes, Clipboard and BackgroundTasks. All
// members are called on the GUI thread. The network exchanges (the requests
// of a rewrite, the start-up fetches) run through
// BackgroundTasks, so the window stays responsive; while a rewrite runs the
// rewrite button (and everything else that changes the credentials) is
// switched off in the model, so no rewrite can start inside another. The
// model, the client, the settings and the services must outlive this object
// and every task it started (the client is shared with the tasks).
#ifndef YANZHOU_WINDOW_MAIN_WINDOW_H_
#define YANZHOU_WINDOW_MAIN_WINDOW_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/rewrite_service.h"
#include "core/settings.h"
#include "core/user_settings.h"
#include "rewrite/rewrite_engine.h"
#include "translate/translate_client.h"
#include "window/progress_estimate.h"
#include "window/window_model.h"
#include "window/window_services.h"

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
  // fill_target_languages, show_engine_in_use, show_month_usage,
  // fetch_service_documents, in that order.
  void on_created();
  // Window closed: runs the close callback (which ends the program).
  void on_close();

  // The rewrite button: the article (as Unicode) through the rewrite engine,
  // Chinese to English and back, within the account's limits. The English
  // lands in ToContent, the result in the result box with the article's
  // layout. While it runs the progress control counts requests and the
  // cancel button is on. Does nothing while a rewrite is running. Without
  // an AppID or a secret key nothing is sent: a box names what is missing
  // and the "设置" button, then the keys-needed callback runs. The progress
  // text (kProgressText) adds the percent and the time left.
  void rewrite();
  // The cancel button: stops the running rewrite; the article and the
  // previous result stay as they were.
  void cancel_rewrite();
  // Rewrites use this token instead of a fresh one each (the command line
  // hands in one that Ctrl-C sets).
  void set_cancel_token(CancelToken token) { external_cancel_ = std::move(token); }

  void replace_keywords();
  void copy_result();
  void clear_source();

  // Fetches the configuration document (stored as the credentials file for
  // the next start when it is a JSON object served with status 200) and the
  // announcement (shown in the label). Skipped without a service base URL.
  void fetch_service_documents();

  // Loads the credentials file into the client and the hidden boxes, saving
  // nothing. A file that exists but cannot be read or parsed is kept as it
  // is and reported in an error box: "<file> 无法读取：<what is wrong>".
  void load_credentials();
  void fill_source_languages();
  void fill_target_languages();
  // Saves the hidden boxes' keys when they differ from the file's (one
  // write; none otherwise). A failed save shows "保存AppID失败".
  void save_credentials();

  // Stores new credentials (from the settings dialog): trims blanks, writes
  // the hidden boxes and saves them. New keys replace a credentials file
  // that could not be read, which is kept as RegistrationKey.txt.bak.
  // Ignored while a rewrite runs.
  void set_credentials(const std::string& app_id, const std::string& secret_key);

  // "引擎：<name>" in the status line: the engine a rewrite uses first
  // (the command line's choice over the engines file's).
  void show_engine_in_use();
  // The month's use of the free allowance ("本月已用 ..."), read from the
  // history (so rewrites of the command line and the local API count too),
  // in the status text unless it holds another message. Nothing without a
  // usable history or while a rewrite runs.
  void show_month_usage();

  // Keeps the window's client size (and whether it is maximised) in the
  // settings file for the next start; false when the file could not be
  // written. Other choices in the file stay as they are there.
  bool remember_window_size(int width, int height, bool maximized);

  // The clock of the progress estimate (tests step it).
  void set_clock(std::function<ProgressEstimate::Clock::time_point()> clock) { clock_ = std::move(clock); }

  bool rewrite_running() const { return rewrite_running_; }
  // The outcome of the last finished rewrite: nullopt after success, else
  // the failed call's result.
  const std::optional<TranslateResult>& last_failure() const { return last_failure_; }

  // The last finished rewrite's statistics (also after a failure).
  const RewriteStats& last_stats() const { return last_stats_; }
  // The last finished rewrite's whole report (originality, protected terms).
  const RewriteReport& last_report() const { return last_report_; }
  // Options of the next rewrites beside the article (format, strength,
  // extra protected terms); the window's choices and the command line's.
  void set_request_options(const RewriteRequest& options) { request_options_ = options; }
  bool last_cancelled() const { return last_cancelled_; }
  // Called on the GUI thread with each progress report of a running rewrite.
  void set_progress_callback(std::function<void(const RewriteProgress&)> callback) { progress_ = std::move(callback); }
  // The settings file's choices (the tier); the settings dialog changes them.
  const UserSettings& user_settings() const { return user_settings_; }
  const Settings& settings() const { return settings_; }
  // The rewrites' service (shared with the tasks that run them).
  RewriteService& service() { return *service_; }
  // Stores new choices and saves the file; false when it could not be saved.
  bool set_user_settings(const UserSettings& settings);

  // Called when a rewrite has finished (either way) and when the start-up
  // fetches are done. Empty: none.
  void set_rewrite_finished_callback(std::function<void()> callback) { rewrite_finished_ = std::move(callback); }
  void set_start_up_finished_callback(std::function<void()> callback) { start_up_finished_ = std::move(callback); }
  void set_close_callback(std::function<void()> callback) { close_ = std::move(callback); }
  // Called after the box that says a rewrite needs keys (the window opens
  // its settings dialog). Empty: none.
  void set_keys_needed_callback(std::function<void()> callback) { keys_needed_ = std::move(callback); }
  // After load_credentials(): true when there was no credentials file yet (a
  // fresh machine) and so no keys; the window then asks for them once.
  bool first_start_without_keys() const { return first_start_without_keys_; }

  // The window title: the program's name and version, and the site address
  // when one is configured. GBK.
  std::string title() const;

 private:
  void finish_rewrite(const RewriteReport& report);
  // False when the user declines a rewrite that would pass the month's free
  // allowance.
  bool allowance_allows(const RewriteRequest& request);
  void show_progress(const RewriteProgress& progress);
  void report_failure(const TranslateResult& result, const std::string& advice_gbk);
  void report_missing_keys(const std::string& missing_utf8);
  void set_busy(bool busy);
  void set_status(const std::string& utf8, bool usage);

  WindowModel& model_;
  std::shared_ptr<TranslateClient> client_;
  const Settings& settings_;
  std::shared_ptr<RewriteService> service_;
  MessageBoxes& message_boxes_;
  Clipboard& clipboard_;
  BackgroundTasks& tasks_;
  bool rewrite_running_ = false;
  std::optional<TranslateResult> last_failure_;
  RewriteStats last_stats_;
  RewriteReport last_report_;
  RewriteRequest request_options_;
  bool last_cancelled_ = false;
  CancelToken cancel_;
  std::optional<CancelToken> external_cancel_;
  UserSettings user_settings_;
  std::function<void(const RewriteProgress&)> progress_;
  std::function<void()> rewrite_finished_;
  std::function<void()> start_up_finished_;
  std::function<void()> close_;
  std::function<void()> keys_needed_;
  bool first_start_without_keys_ = false;
  // The status text shows the month's use (and may be refreshed).
  bool status_shows_usage_ = false;
  ProgressEstimate estimate_;
  std::function<ProgressEstimate::Clock::time_point()> clock_ = [] { return ProgressEstimate::Clock::now(); };
};

// The translation client's settings for a window's run: the settings'
// endpoint (the public one when none is given), the usual timeouts.
TranslateSettings window_translate_settings(const Settings& settings);

// "进度" text of the progress control: "<done>/<expected>".
std::string progress_text(const RewriteProgress& progress);

// "伪原创：" followed by half the byte count and "字" (GBK): 6 bytes give
// "伪原创：3字", 5 bytes "伪原创：2.5字".
std::string count_label_text(std::size_t gbk_bytes);

// "错误代码: <code>\r\n错误信息: <message>" (GBK), as a failed pass reports it.
std::string failure_lines(const TranslateResult& result);

}  // namespace yz

#endif  // YANZHOU_WINDOW_MAIN_WINDOW_H_
