/*
 * Builds the settings form once, in the SettingsDialog constructor: an engine choice, a tab
 * control with one page of labelled edits per engine, a test button and a fallback list. Each
 * page's controls are kept in page_controls_ and shown or hidden together by show_page, which both
 * the engine choice and the tabs call. The handlers are registered with the form before run, and
 * collect reads the edits back into SettingsChoices only after OK. The test sends a request on a
 * worker thread and hands its result to the GUI thread through PostBack; the destructor cancels
 * and joins that thread.
 */
#include "win32_view/settings_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "translate/baidu_backend.h"
#include "translate/engine_test_request.h"
#include "win32_view/form.h"
#include "win32_view/wide_text.h"
#include "win32_view/win32_services.h"
#include "window/account_tier_choices.h"

namespace yz {
namespace {

// The order of the choice, the tabs and the pages. The code indexes this array with a choice or
// page number and indexes pages with static_cast<int>(id), so this order must equal the EngineId
// values 0 to 3.
constexpr EngineId kEngines[] = {EngineId::kBaidu, EngineId::kYoudao, EngineId::kTencent, EngineId::kOpenAi};

// Ids for the handlers registered on the form; they start at 100, away from IDOK and IDCANCEL,
// which the form also routes.
enum : int {
  kEngineChoiceId = 100,
  kPagesId,
  kShowSecretId,
  kTierId,
  kTestId,
};

// Strips spaces, tabs, CR and LF from both ends, the back first. For example, " a b\r\n" gives "a
// b", and all-blank text gives an empty string.
std::string trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

class SettingsDialog {
 public:
  // Rows must be added page by page before show_page runs, because next_y counts rows per page.
  // The Baidu page mixes row() with hand-placed controls that advance rows_[0] themselves.
  SettingsDialog(HWND owner, const SettingsChoices& choices, std::string baidu_endpoint)
      : form_(owner, "设置", 480, 430), baidu_endpoint_(std::move(baidu_endpoint)), user_(choices.user) {
    std::vector<std::string> engine_names;
    for (EngineId id : kEngines) engine_names.push_back(engine_display_name(id));
    form_.label("改写引擎", 12, 14, 90, 20);
    engine_choice_ =
        form_.choice(engine_names, static_cast<int>(choices.engines.engine), 110, 10, 200, 24, kEngineChoiceId);

    // WS_CLIPSIBLINGS keeps the tab control from painting over the page controls that overlap it,
    // which show_page raises to the top.
    pages_ = form_.add(WC_TABCONTROLW, "", WS_CLIPSIBLINGS | WS_TABSTOP, 10, 44, 460, 270, kPagesId);
    for (EngineId id : kEngines) {
      const std::wstring name = widen(engine_display_name(id));
      TCITEMW item = {};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<wchar_t*>(name.c_str());
      // Each tab is inserted at its engine's numeric id, so the tab index, the page index and the
      // kEngines index agree.
      SendMessageW(pages_, TCM_INSERTITEMW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
    }

    const EngineConfigs& c = choices.engines.configs;
    // Baidu's page.
    row(EngineId::kBaidu, "AppID", choices.app_id, false, &app_id_);
    row(EngineId::kBaidu, "密钥", choices.secret_key, true, &secret_key_);
    // row() only adds label-and-edit pairs, so the check box takes the Baidu page's next row and
    // is counted by hand.
    show_secret_ = form_.check_box("显示密钥", false, 130, next_y(EngineId::kBaidu), 200, 22, kShowSecretId);
    page_controls_[0].push_back(show_secret_);
    ++rows_[0];
    std::vector<std::string> tiers;
    int tier = 0;
    // Finds the saved tier's position in kTierChoices by name; an unknown or empty name leaves the
    // first choice.
    for (std::size_t i = 0; i < std::size(kTierChoices); ++i) {
      tiers.push_back(kTierChoices[i].text);
      if (user_.tier == kTierChoices[i].name) tier = static_cast<int>(i);
    }
    const int tier_y = next_y(EngineId::kBaidu);
    // As in row(), the label sits 4 pixels below its control's top so that it lines up with the
    // 24-pixel control.
    page_controls_[0].push_back(form_.label("账户版本", 24, tier_y + 4, 104, 20));
    tier_ = form_.choice(tiers, tier, 130, tier_y, 320, 24, kTierId);
    page_controls_[0].push_back(tier_);
    ++rows_[0];
    row(EngineId::kBaidu, "每秒请求数", format_number(user_.custom_requests_per_second), false, &custom_qps_);
    row(EngineId::kBaidu, "每次字符数", std::to_string(user_.custom_max_chars), false, &custom_max_chars_);
    // The other engines' pages.
    row(EngineId::kYoudao, "服务地址", c.youdao.url, false, &youdao_url_);
    row(EngineId::kYoudao, "应用ID", c.youdao.app_key, false, &youdao_app_key_);
    row(EngineId::kYoudao, "应用密钥", c.youdao.app_secret, true, &youdao_app_secret_);
    row(EngineId::kTencent, "服务地址", c.tencent.url, false, &tencent_url_);
    row(EngineId::kTencent, "SecretId", c.tencent.secret_id, false, &tencent_secret_id_);
    row(EngineId::kTencent, "SecretKey", c.tencent.secret_key, true, &tencent_secret_key_);
    row(EngineId::kTencent, "地域", c.tencent.region, false, &tencent_region_);
    row(EngineId::kOpenAi, "接口地址", c.openai.base_url, false, &openai_base_url_);
    row(EngineId::kOpenAi, "模型名称", c.openai.model, false, &openai_model_);
    row(EngineId::kOpenAi, "API 密钥", c.openai.api_key, true, &openai_api_key_);
    row(EngineId::kOpenAi, "请求频率（次/分钟）", std::to_string(c.openai.requests_per_minute), false, &openai_rate_);

    // The test button and its result label belong to no page, so show_page never hides them. They
    // sit at y 280, below the last row of any page (Baidu's fifth row is at y 200).
    test_button_ = form_.button("测试", 24, 280, 80, 26, kTestId);
    test_result_ = form_.label("", 112, 276, 350, 36);
    // Joins the fallback engines' internal names with commas, for example "youdao,tencent", which
    // is the form parse_fallback_value reads back.
    std::string fallback;
    for (EngineId id : choices.engines.fallback) {
      if (!fallback.empty()) fallback += ",";
      fallback += engine_name(id);
    }
    form_.label("备用引擎", 12, 330, 90, 20);
    fallback_ = form_.line_edit(fallback, 110, 326, 360, 24);
    form_.label("例如 youdao,tencent（留空则不启用）", 110, 354, 360, 20);
    form_.ok_cancel_buttons();
    // Only Baidu's key can be unmasked by the check box; the other three secrets stay masked.
    for (HWND secret : {secret_key_, youdao_app_secret_, tencent_secret_key_, openai_api_key_}) {
      SendMessageW(secret, EM_SETPASSWORDCHAR, L'●', 0);
    }

    // Choosing an engine turns to its page. Turning a tab does not change the choice, and the
    // choice is what engine_settings saves.
    form_.on_command(kEngineChoiceId, [this](int code) {
      if (code == CBN_SELCHANGE) show_page(chosen_index(engine_choice_));
    });
    form_.on_notify(kPagesId, [this](UINT code) {
      if (code == TCN_SELCHANGE) show_page(static_cast<int>(SendMessageW(pages_, TCM_GETCURSEL, 0, 0)));
    });
    form_.on_command(kShowSecretId, [this](int) {
      // A password character of 0 removes the mask; the invalidation repaints the edit so that the
      // change shows.
      SendMessageW(secret_key_, EM_SETPASSWORDCHAR, is_checked(show_secret_) ? 0 : L'●', 0);
      InvalidateRect(secret_key_, nullptr, TRUE);
    });
    form_.on_command(kTierId, [this](int code) {
      if (code == CBN_SELCHANGE) update_custom();
    });
    form_.on_command(kTestId, [this](int) { start_test(); });
    // OK checks the fallback list first and keeps the dialog open on a parse error. An empty list
    // is allowed and means no fallback.
    form_.on_command(IDOK, [this](int) {
      const std::string fallback_text = trimmed(window_text(fallback_));
      if (!fallback_text.empty()) {
        const std::string error = parse_fallback_value(fallback_text).error;
        if (!error.empty()) {
          show_message_box(form_.window(), widen("备用引擎：" + error), L"设置", MB_OK | MB_ICONERROR);
          return;
        }
      }
      form_.end(IDOK);
    });
    update_custom();
    show_page(static_cast<int>(choices.engines.engine));
  }

  // The cancel flag is set before the join so that a running test can stop early. The body runs
  // before the members are destroyed, so the thread has finished before form_ and post_back_ go.
  ~SettingsDialog() {
    cancel_test_ = true;
    if (test_thread_.joinable()) test_thread_.join();
  }

  bool run() { return form_.run() == IDOK; }

  // Called after run and before the dialog is destroyed, while the controls still exist. user_
  // carries the settings that this dialog does not show. A negative index from chosen_index
  // becomes the first tier.
  void collect(SettingsChoices& choices) const {
    choices.app_id = window_text(app_id_);
    choices.secret_key = window_text(secret_key_);
    UserSettings user = user_;
    const int tier = std::max(0, chosen_index(tier_));
    user.tier = kTierChoices[static_cast<std::size_t>(tier)].name;
    // Text that cannot be parsed reads as 0 and is raised to the lower bound. For example, "abc"
    // gives 0.1 requests per second and 20 characters.
    user.custom_requests_per_second = std::clamp(std::strtod(window_text(custom_qps_).c_str(), nullptr), 0.1, 10000.0);
    user.custom_max_chars = std::clamp(std::atoi(window_text(custom_max_chars_).c_str()), 20, 1000000);
    choices.user = user;
    choices.engines = engine_settings();
  }

 private:
  // Writes one decimal, for example 2.5 as "2.5" and 10 as "10.0".
  static std::string format_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
  }

  // Rows are 30 pixels apart from y 80, counted per page. For example, a page's third row (rows_
  // 2) sits at y 140.
  int next_y(EngineId id) { return 80 + 30 * rows_[static_cast<int>(id)]; }

  // The label is placed at x 24 and the edit at x 130. The edit's handle is stored through `edit`
  // so that its member can be read later.
  void row(EngineId id, const char* label, const std::string& value, bool secret, HWND* edit) {
    const int y = next_y(id);
    page_controls_[static_cast<int>(id)].push_back(form_.label(label, 24, y + 4, 104, 20));
    *edit = form_.line_edit(value, 130, y, 320, 24, 0, secret);
    page_controls_[static_cast<int>(id)].push_back(*edit);
    ++rows_[static_cast<int>(id)];
  }

  void show_page(int page) {
    // An out-of-range index, such as the -1 a tab control returns with no selection, is clamped to
    // the four pages.
    page = std::clamp(page, 0, 3);
    SendMessageW(pages_, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    for (int i = 0; i < 4; ++i) {
      for (HWND control : page_controls_[i]) {
        ShowWindow(control, i == page ? SW_SHOW : SW_HIDE);
        // Raising each shown control above the tab control keeps it visible and clickable inside
        // the tab's area.
        if (i == page) SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      }
    }
    // page_ decides which engine start_test uses, so the test runs on the page being looked at,
    // not on the chosen engine.
    page_ = page;
  }

  // The two custom-limit edits are enabled only while the chosen tier's name is "custom".
  void update_custom() {
    const bool custom =
        std::string_view(kTierChoices[static_cast<std::size_t>(std::max(0, chosen_index(tier_)))].name) == "custom";
    EnableWindow(custom_qps_, custom);
    EnableWindow(custom_max_chars_, custom);
  }

  // Reads the engine settings from the controls as they stand. collect calls it, and start_test
  // calls it for values not yet saved.
  EngineSettings engine_settings() const {
    EngineSettings s;
    s.engine = kEngines[std::clamp(chosen_index(engine_choice_), 0, 3)];
    EngineConfigs& c = s.configs;
    // An emptied address falls back to the service's public one.
    const auto value_or = [](HWND edit, const std::string& fallback) {
      const std::string text = trimmed(window_text(edit));
      return text.empty() ? fallback : text;
    };
    // A default-constructed EngineConfigs supplies each service's public address and region when a
    // field is emptied.
    const EngineConfigs defaults;
    c.youdao.url = value_or(youdao_url_, defaults.youdao.url);
    c.youdao.app_key = trimmed(window_text(youdao_app_key_));
    c.youdao.app_secret = trimmed(window_text(youdao_app_secret_));
    c.tencent.url = value_or(tencent_url_, defaults.tencent.url);
    c.tencent.secret_id = trimmed(window_text(tencent_secret_id_));
    c.tencent.secret_key = trimmed(window_text(tencent_secret_key_));
    c.tencent.region = value_or(tencent_region_, defaults.tencent.region);
    c.openai.base_url = value_or(openai_base_url_, defaults.openai.base_url);
    c.openai.model = trimmed(window_text(openai_model_));
    c.openai.api_key = trimmed(window_text(openai_api_key_));
    // A rate below 1, or one that cannot be parsed, becomes 1 request per minute.
    c.openai.requests_per_minute = std::clamp(std::atoi(window_text(openai_rate_).c_str()), 1, 100000);
    const std::string fallback = trimmed(window_text(fallback_));
    // OK refuses text that fails to parse, so here a failure only leaves the fallback list empty.
    if (!fallback.empty()) {
      const EngineList list = parse_fallback_value(fallback);
      if (list.error.empty()) s.fallback = list.engines;
    }
    return s;
  }

  // The engine of the page shown, with the fields as they stand.
  void start_test() {
    // One test at a time. The posted step clears test_running_; the finished thread is then joined
    // here, because assigning to a joinable std::thread would terminate the program.
    if (test_running_) return;
    if (test_thread_.joinable()) test_thread_.join();  // the last one has finished
    // Builds Baidu's backend from the trimmed AppID and key as typed, sent to the endpoint given
    // by the caller.
    const BaiduMaker make_baidu = [this]() -> std::unique_ptr<TranslationBackend> {
      BaiduAccount account;
      account.endpoint = baidu_endpoint_;
      account.app_id = trimmed(window_text(app_id_));
      account.secret_key = trimmed(window_text(secret_key_));
      return std::make_unique<BaiduBackend>(std::move(account));
    };
    std::shared_ptr<TranslationBackend> backend = make_backend(kEngines[page_], engine_settings().configs, make_baidu);
    // make_backend returns null when it cannot build a backend; in that case no thread is started
    // and the button stays enabled.
    if (!backend) {
      set_window_text(test_result_, "无法测试：这里没有百度翻译的 AppID 和密钥");
      return;
    }
    test_running_ = true;
    EnableWindow(test_button_, FALSE);
    set_window_text(test_result_, "正在测试……");
    cancel_test_ = false;
    // The backend is captured by shared pointer, so it lives as long as the request. cancel_test_
    // is passed in so that the destructor can stop the request.
    test_thread_ = std::thread([this, backend] {
      const EngineTestResult result = send_engine_test_request(*backend, &cancel_test_);
      // The destructor joins this thread before post_back_ goes, which
      // drops the step if it was not run.
      post_back_.post([this, message = result.message] {
        // Runs on the GUI thread through PostBack, so it can touch the controls and test_running_
        // without a lock.
        test_running_ = false;
        EnableWindow(test_button_, TRUE);
        set_window_text(test_result_, message);
      });
    });
  }

  Form form_;
  std::string baidu_endpoint_;
  UserSettings user_;
  // Handles of the form's controls, filled during construction; they live as long as the form
  // does.
  HWND engine_choice_ = nullptr, pages_ = nullptr, show_secret_ = nullptr, tier_ = nullptr;
  HWND app_id_ = nullptr, secret_key_ = nullptr, custom_qps_ = nullptr, custom_max_chars_ = nullptr;
  HWND youdao_url_ = nullptr, youdao_app_key_ = nullptr, youdao_app_secret_ = nullptr;
  HWND tencent_url_ = nullptr, tencent_secret_id_ = nullptr, tencent_secret_key_ = nullptr, tencent_region_ = nullptr;
  HWND openai_base_url_ = nullptr, openai_model_ = nullptr, openai_api_key_ = nullptr, openai_rate_ = nullptr;
  HWND test_button_ = nullptr, test_result_ = nullptr, fallback_ = nullptr;
  // One list of controls and one row count per engine page, indexed by the EngineId value.
  std::vector<HWND> page_controls_[4];
  int rows_[4] = {};
  int page_ = 0;
  std::thread test_thread_;
  // Atomic because the worker thread reads it while the GUI thread sets it.
  std::atomic<bool> cancel_test_{false};
  bool test_running_ = false;
  // Declared last, so it is destroyed first, after the destructor body has joined the thread.
  PostBack post_back_;
};

}  // namespace

// The choices are written back only on OK; cancelling leaves them as they came.
bool run_settings_dialog(HWND owner, SettingsChoices& choices, const std::string& baidu_endpoint) {
  SettingsDialog dialog(owner, choices, baidu_endpoint);
  if (!dialog.run()) return false;
  dialog.collect(choices);
  return true;
}

}  // namespace yz
