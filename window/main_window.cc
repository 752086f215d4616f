/*
 * Implements the window's handlers on a toolkit-free WindowModel. on_created loads the keys, fills
 * both language lists, names the engine and the month's use, then fetches the start-up documents.
 * A rewrite starts on the GUI thread in rewrite(), which checks the keys and the allowance, marks
 * the window busy and hands a copy of the request to the shared RewriteService on a background
 * task. Progress reports are posted back to show_progress, and the returned continuation runs
 * finish_rewrite. rewrite_running_ is changed only through set_busy and gates rewrite, the
 * credential saves, show_progress and show_month_usage. status_shows_usage_ decides whether the
 * month's use may replace the status line.
 */
#include "window/main_window.h"

#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/api_error_advice.h"
#include "core/engine_settings_file.h"
#include "core/quota.h"
#include "core/rewrite_job.h"
#include "core/service_documents.h"
#include "core/ui_text.h"
#include "core/version.h"
#include "rewrite/character_count.h"
#include "rewrite/originality.h"
#include "rewrite/route.h"
#include "text/code_page.h"
#include "text/replace_many.h"
#include "text/url_codec.h"
#include "window/controls.h"

namespace yz {
namespace {

// A function-local static builds the CRLF string once, on first use, and every caller shares it by
// reference.
const std::string& line_break() {
  static const std::string kCrlf = "\r\n";
  return kCrlf;
}

}  // namespace

// CharacterCount yields the label in UTF-8, and gbk() converts it so it can go into the model
// through set_text.
std::string count_label_text(std::size_t gbk_bytes) { return gbk(CharacterCount{gbk_bytes}.label()); }

std::string failure_lines(const TranslateResult& result) {
  // Only the fixed captions pass through gbk(); error_msg is used as it stands, which is why
  // finish_rewrite and report_missing_keys convert their messages to GBK before storing them.
  return gbk("错误代码: ") + std::to_string(result.error_code) + line_break() + gbk("错误信息: ") + result.error_msg;
}

// service_ is built from the members settings_ and client_, not from the parameters: client has
// already been moved from, and both members are declared before service_, so they are initialised
// by the time service_ is.
MainWindow::MainWindow(WindowModel& model, std::shared_ptr<TranslateClient> client, const Settings& settings,
                       MessageBoxes& message_boxes, Clipboard& clipboard, BackgroundTasks& tasks)
    : model_(model),
      client_(std::move(client)),
      settings_(settings),
      service_(std::make_shared<RewriteService>(settings_, client_)),
      message_boxes_(message_boxes),
      clipboard_(clipboard),
      tasks_(tasks) {
  using namespace control;
  // The captions are UTF-8 literals that the loop below converts to GBK one by one.
  const std::pair<const char*, const char*> initial[] = {
      {kSourceCaption, "原文："},     {kClearButton, "清空文章"},
      {kCountLabel, "伪原创："},      {kRewriteButton, "砚舟AI+ 伪原创"},
      {kReplaceButton, "替换关键词"}, {kAnnouncement, "公告："},
      {kCopyButton, "复制内容"},      {kSaveButton, "Set"},
      {kSettingsButton, "设置"},      {kCancelButton, "取消"},
      {kProtectButton, "锁定词"},     {kHistoryButton, "历史"},
      {kBatchButton, "批量"},
  };
  for (const auto& [name, text] : initial) model_.set_text(name, gbk(text));
  // Cancel starts switched off because no rewrite is running; set_busy toggles it from then on.
  model_.set_enabled(kCancelButton, false);
}

// kVersion is appended as it stands, while the site address is converted from UTF-8; with no
// address the title ends at the version.
std::string MainWindow::title() const {
  std::string title = gbk("砚舟AI+ 文章智能伪原创 V") + kVersion;
  if (!settings_.site_address.empty()) {
    title += "    " + gbk("网址：") + utf8_to_gbk(settings_.site_address);
  }
  return title;
}

// The document fetch comes last because it is the only step here that runs on a background task;
// start_up_finished_ fires from its continuation, or at once when no base URL is set.
void MainWindow::on_created() {
  load_credentials();
  fill_source_languages();
  fill_target_languages();
  show_engine_in_use();
  show_month_usage();
  fetch_service_documents();
}

// With no close callback set, closing does nothing here.
void MainWindow::on_close() {
  if (close_) close_();
}

// ---- credentials and language lists ----

void MainWindow::load_credentials() {
  // Only .settings is taken from the load; unlike remember_window_size, this does not check
  // whether the load reported a problem.
  user_settings_ = load_user_settings(settings_.config_dir).settings;
  const CredentialsLoad load = client_->init(settings_.credentials_file());
  model_.set_text(control::kAppId, url_decode(client_->app_id(), true));
  model_.set_text(control::kSecretKey, url_decode(client_->secret_key(), true));
  // Nothing is saved here: the file stays as it is until the keys change.
  // A file that could not be read is kept, and the user is told why.
  if (load.state == CredentialsLoad::State::kUnreadable) {
    message_boxes_.show(utf8_to_gbk(load.message()), MessageIcon::kError, std::nullopt);
  }
  // This is true only when all three conditions hold: the load reported the file missing, the file
  // does not exist now, and missing_keys still names something. A file that exists but held no
  // keys leaves it false.
  first_start_without_keys_ = load.state == CredentialsLoad::State::kMissing &&
                              !std::filesystem::exists(settings_.credentials_file()) && !missing_keys(*client_).empty();
}

// The list is rebuilt from scratch each time, so a second call does not duplicate items; the first
// entry is selected only when there is one.
void MainWindow::fill_source_languages() {
  model_.clear_items(control::kSourceLanguages);
  std::vector<std::string> names;
  client_->language_names(names);
  for (std::string& name : names) model_.add_item(control::kSourceLanguages, std::move(name));
  if (model_.item_count(control::kSourceLanguages) > 0) model_.set_selection(control::kSourceLanguages, 0);
}

void MainWindow::fill_target_languages() {
  model_.clear_items(control::kTargetLanguages);
  std::vector<std::string> names;
  client_->language_names(names);
  // The target list is the source list without the automatic-detection entry. The comparison is
  // against the GBK form of that caption.
  const std::string automatic = gbk("自动检测");
  for (std::string& name : names) {
    if (name != automatic) model_.add_item(control::kTargetLanguages, std::move(name));
  }
  if (model_.item_count(control::kTargetLanguages) > 0) model_.set_selection(control::kTargetLanguages, 0);
}

void MainWindow::save_credentials() {
  // The worker thread is using the client while a rewrite runs.
  if (rewrite_running_) return;
  // One save of both keys, and none when they are what the file holds.
  if (!client_->set_credentials(model_.text(control::kAppId), model_.text(control::kSecretKey))) {
    message_boxes_.show(gbk("保存AppID失败"), MessageIcon::kError, std::nullopt);
  }
}

// Returning here as well as in save_credentials keeps the hidden boxes from being rewritten while
// a rewrite runs.
void MainWindow::set_credentials(const std::string& app_id, const std::string& secret_key) {
  if (rewrite_running_) return;
  // This trims spaces, tabs, CR and LF at both ends only: "  ab c\n" becomes "ab c". A string of
  // blanks returns empty through the npos check, before find_last_not_of is used.
  auto trim = [](const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
  };
  model_.set_text(control::kAppId, trim(app_id));
  model_.set_text(control::kSecretKey, trim(secret_key));
  save_credentials();
}

// ---- the round-trip rewrite ----

void MainWindow::set_busy(bool busy) {
  // This is the only assignment of rewrite_running_ in this file, so the flag and the buttons'
  // enabled states always change together.
  rewrite_running_ = busy;
  model_.set_enabled(control::kRewriteButton, !busy);
  model_.set_enabled(control::kSaveButton, !busy);
  model_.set_enabled(control::kSettingsButton, !busy);
  model_.set_enabled(control::kCancelButton, busy);
}

std::string progress_text(const RewriteProgress& progress) {
  // For example, 3 of 13 requests answered gives "3/13".
  return std::to_string(progress.requests_done) + "/" + std::to_string(progress.requests_expected);
}

// user_settings_ takes the new choices even when the save fails, so the window uses them for this
// session; the return value reports only the file write.
bool MainWindow::set_user_settings(const UserSettings& settings) {
  user_settings_ = settings;
  return save_user_settings(settings_.config_dir, settings);
}

void MainWindow::rewrite() {
  if (rewrite_running_) return;
  // Saving first makes keys just typed into the hidden boxes count for the check below.
  save_credentials();
  if (const std::string missing = missing_keys(*client_); !missing.empty()) {
    report_missing_keys(missing);
    return;
  }
  // The request starts as a copy of the stored options, so adding the article leaves those options
  // unchanged for later rewrites.
  RewriteRequest request = request_options_;
  request.article = model_.utf8_text(control::kArticle);
  // A declined allowance question returns before anything is marked busy, so the window stays as
  // it was.
  if (!allowance_allows(request)) return;
  // A new CancelToken is made for each rewrite, so a cancel from an earlier rewrite does not stop
  // this one. An external token, when one was set, is used every time instead.
  cancel_ = external_cancel_.value_or(CancelToken());
  set_busy(true);
  // The control shows 0/1 until the engine's first report gives its own expectation.
  model_.set_text(control::kProgress, progress_text(RewriteProgress{0, 1}));
  model_.set_utf8_text(control::kProgressText, "正在开始…");
  // The estimate starts from clock_(), the same clock show_progress reads, so a test that steps
  // the clock controls the time left.
  estimate_.start(clock_());
  set_status("正在改写…", false);
  // The task captures service_ by value, which keeps the RewriteService alive for as long as the
  // task holds it. The worker reaches this only through tasks_.post; show_progress and
  // finish_rewrite run in the posted closure and in the returned continuation.
  tasks_.run(
      [this, service = service_, request = std::move(request), cancel = cancel_]() -> BackgroundTasks::Continuation {
        auto report = [this](const RewriteProgress& progress) {
          tasks_.post([this, progress] { show_progress(progress); });
        };
        RewriteReport done = service->run(request, report, cancel);
        return [this, done = std::move(done)] { finish_rewrite(done); };
      });
}

bool MainWindow::allowance_allows(const RewriteRequest& request) {
  // Before a rewrite that would pass the month's free allowance: the
  // estimate, and a question.
  const std::optional<std::string> question = service_->allowance_question(request);
  // No question means the rewrite stays within the allowance; otherwise the user's answer to the
  // GBK question decides.
  return !question || message_boxes_.ask(utf8_to_gbk(*question));
}

void MainWindow::cancel_rewrite() {
  // This only sets the token; set_busy(false) happens later in finish_rewrite, when the worker's
  // report comes back.
  if (rewrite_running_) cancel_.cancel();
}

void MainWindow::show_progress(const RewriteProgress& progress) {
  // A report handled after finish_rewrite has cleared the busy state is dropped, so it cannot
  // write progress back into the emptied controls.
  if (!rewrite_running_) return;
  model_.set_text(control::kProgress, progress_text(progress));
  model_.set_utf8_text(control::kProgressText, estimate_.text(progress, clock_()));
  if (progress_) progress_(progress);
}

void MainWindow::finish_rewrite(const RewriteReport& report) {
  const RewriteOutcome& outcome = report.outcome;
  // The report, stats and cancelled flag are recorded before any branch, so they stay current
  // after a success, a failure or a cancel.
  last_report_ = report;
  last_stats_ = outcome.stats;
  last_cancelled_ = outcome.cancelled;
  model_.set_text(control::kProgress, std::string());
  model_.set_text(control::kProgressText, std::string());
  if (outcome.cancelled) {
    // Nothing changes but the status: the article and the previous result
    // stay as they were.
    last_failure_.reset();
    set_busy(false);
    set_status("已取消", false);
    if (rewrite_finished_) rewrite_finished_();
    return;
  }
  std::string english;
  // Each line is followed by CRLF, so N lines give N line breaks, including a trailing one.
  for (const std::string& line : outcome.intermediate_lines) english += line + line_break();
  if (!outcome.ok) {
    const RewriteFailure failure = outcome.failure.value_or(RewriteFailure{});
    TranslateResult result;
    result.failed = true;
    result.error_code = failure.error_code;
    result.error_msg = utf8_to_gbk(failure.error_msg);
    // As the two legs always reported it: a failed first leg leaves the
    // result as it was; a failed second leg empties it, and the English
    // of the first leg stays in ToContent before the error lines.
    if (failure.hop == 0) {
      model_.set_text(control::kIntermediate, failure_lines(result));
    } else {
      model_.set_utf8_text(control::kIntermediate, english);
      model_.append_text(control::kIntermediate, failure_lines(result));
      model_.set_text(control::kResult, std::string());
    }
    set_status("改写失败", false);
    // report_failure clears the busy state and runs rewrite_finished_, so this branch returns
    // without doing either itself.
    report_failure(result, utf8_to_gbk(failure.advice));
    return;
  }
  model_.set_utf8_text(control::kIntermediate, english);
  model_.set_utf8_text(control::kResult, outcome.result);
  model_.set_text(control::kCountLabel, count_label_text(report.count.halves));
  // A negative originality means none was computed; the box is then emptied rather than left
  // showing the previous figure.
  model_.set_utf8_text(control::kOriginality,
                       report.originality >= 0 ? format_originality(report.originality) : std::string());
  last_failure_.reset();
  set_busy(false);
  // A protected term that could not be put back is named, never lost
  // silently; so is an engine that failed and the one that took over;
  // otherwise the month's use of the free allowance.
  if (!report.protected_lost.empty()) {
    set_status(lost_terms_text(report.protected_lost), false);
  } else if (report.history_problem) {
    set_status(*report.history_problem, false);
  } else if (!outcome.stats.fallbacks.empty()) {
    set_status(fallback_notice(outcome.stats.fallbacks.back()), false);
  } else {
    // The status is set to an empty text flagged as usage, so show_month_usage may fill it. The
    // notices in the branches above are flagged as not usage, so they are not replaced.
    set_status(std::string(), true);
    show_month_usage();
  }
  if (rewrite_finished_) rewrite_finished_();
}

void MainWindow::set_status(const std::string& utf8, bool usage) {
  // Every status write in this file goes through here, so the text and status_shows_usage_ always
  // change together.
  model_.set_utf8_text(control::kStatusText, utf8);
  status_shows_usage_ = usage;
}

void MainWindow::show_month_usage() {
  // This returns while a rewrite is busy, or when the line holds a non-usage message that is not
  // empty. For example, after "已取消" the line stays until a successful rewrite resets the flag.
  if (rewrite_running_ || (!status_shows_usage_ && !model_.text(control::kStatusText).empty())) return;
  // A nullopt result leaves the line as it is.
  if (const std::optional<MonthUsage> usage = service_->month_usage(std::time(nullptr))) {
    set_status(month_usage_text(*usage), true);
  }
}

void MainWindow::show_engine_in_use() {
  EngineId engine = EngineId::kBaidu;
  // A non-empty engines list from the settings wins with its first entry; otherwise the engines
  // file's choice is shown.
  if (settings_.engines && !settings_.engines->empty()) {
    engine = settings_.engines->front();
  } else {
    engine = load_engine_settings(engine_settings_path(settings_.config_folder())).settings.engine;
  }
  model_.set_utf8_text(control::kEngineInUse, "引擎：" + engine_display_name(engine));
}

bool MainWindow::remember_window_size(int width, int height, bool maximized) {
  UserSettingsFile file = load_user_settings(settings_.config_dir);
  // A settings file that loaded with a problem is left untouched, and false is returned.
  if (!file.problem.empty()) return false;
  UserSettings& stored = file.settings;
  // When the stored size and state already match, nothing is written and true is returned, so
  // returning to the saved size costs no write.
  if (stored.window_width == width && stored.window_height == height && stored.window_maximized == maximized) {
    return true;
  }
  stored.window_width = width;
  stored.window_height = height;
  stored.window_maximized = maximized;
  user_settings_.window_width = width;
  user_settings_.window_height = height;
  user_settings_.window_maximized = maximized;
  // The values just read from the file, not user_settings_, are what gets written, so the file's
  // other choices stay as they are there.
  return save_user_settings(settings_.config_dir, stored);
}

void MainWindow::report_failure(const TranslateResult& result, const std::string& advice_gbk) {
  // ToContent is off-screen, so without this box a failure would look like
  // success: the previous result would simply stay.
  last_failure_ = result;
  set_busy(false);
  std::string text = failure_lines(result);
  // Advice passed in wins; when it is empty, api_error_advice is looked up for the code. With
  // neither, the box holds only the two error lines.
  std::string advice = advice_gbk.empty() ? api_error_advice(result.error_code) : advice_gbk;
  if (!advice.empty()) text += line_break() + line_break() + advice;
  message_boxes_.show(text, MessageIcon::kError, std::nullopt);
  if (rewrite_finished_) rewrite_finished_();
}

void MainWindow::report_missing_keys(const std::string& missing) {
  // Nothing is sent without both keys; the user is pointed at the dialog
  // that takes them, which the window then opens.
  TranslateResult result;
  result.failed = true;
  result.error_code = BackendReply::kLocalFailure;
  result.error_msg = utf8_to_gbk("尚未填写 " + missing);
  last_failure_ = result;
  // The stats and the cancelled flag are reset so the accessors don't describe an earlier rewrite;
  // last_report_ keeps its old value, and the busy state was never set.
  last_stats_ = RewriteStats{};
  last_cancelled_ = false;
  set_status("尚未填写 " + missing, false);
  message_boxes_.show(utf8_to_gbk("尚未填写 " + missing +
                                  "，无法改写。\r\n\r\n请点击右上角的“设置”按钮，填写百度翻译开放平台的 "
                                  "AppID 和密钥（在百度翻译开放平台的管理控制台 → 开发者信息中查看）。"),
                      MessageIcon::kInformation, std::nullopt);
  // keys_needed_ runs before rewrite_finished_, so the settings dialog is requested before anyone
  // waiting is told the attempt ended.
  if (keys_needed_) keys_needed_();
  if (rewrite_finished_) rewrite_finished_();
}

// ---- keyword, copy, clear ----

void MainWindow::replace_keywords() {
  if (model_.text(control::kKeyword).empty()) {
    message_boxes_.show(gbk("最少要写点什么吧？"), MessageIcon::kNone, gbk("错误"));
    return;
  }
  ReplaceOptions options;
  // Replacement works on the result box, not the article, starting at position 1 with at most 9999
  // replacements.
  options.max_count = 9999;
  options.start = 1;
  model_.set_text(control::kResult, replace_many(model_.text(control::kResult), options, model_.text(control::kKeyword),
                                                 model_.text(control::kReplacement)));
}

void MainWindow::copy_result() {
  // The result's text goes to the clipboard exactly as the model holds it.
  clipboard_.set_text(model_.text(control::kResult));
  message_boxes_.show(gbk("复制成功"), MessageIcon::kNone, gbk("提示"));
}

// Only the article box is cleared; the result and ToContent keep their text.
void MainWindow::clear_source() { model_.set_text(control::kArticle, std::string()); }

// ---- start-up documents ----

void MainWindow::fetch_service_documents() {
  // Without a base URL the label gets its bare caption, and start_up_finished_ still runs, so
  // anything waiting on start-up is told.
  if (!settings_.service_base_url) {
    model_.set_text(control::kAnnouncement, gbk("公告："));
    if (start_up_finished_) start_up_finished_();
    return;
  }
  // The base is converted to GBK before the document names are appended, and both the base and the
  // path are moved into the task so the worker owns its copies.
  std::string base = utf8_to_gbk(*settings_.service_base_url);
  std::filesystem::path credentials_path = settings_.credentials_file();
  tasks_.run([this, base = std::move(base),
              credentials_path = std::move(credentials_path)]() -> BackgroundTasks::Continuation {
    // Both fetches run on the worker, the configuration first; only the announcement text comes
    // back, in the continuation that sets the label.
    store_configuration_document(base + "peizhi.php", credentials_path);
    std::string announcement = fetch_announcement(base + "gonggao.php");
    return [this, announcement = std::move(announcement)] {
      model_.set_text(control::kAnnouncement, gbk("公告：") + announcement);
      if (start_up_finished_) start_up_finished_();
    };
  });
}

// Only the endpoint is copied from settings; every other field keeps TranslateSettings' defaults.
TranslateSettings window_translate_settings(const Settings& settings) {
  TranslateSettings result;
  if (settings.translate_url) result.endpoint = *settings.translate_url;
  return result;
}

}  // namespace yz
