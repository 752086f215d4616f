/*
 * Builds the engine chooser, one tab per engine, a one-line test outcome and the fallback field,
 * and converts between these controls and EngineSettings through set_settings() and settings().
 * Each tab's "测试" button calls start_test(). That method builds a back-end from settings() and
 * runs one request on test_thread_. The result comes back to the GUI thread as a queued
 * finish_test(), which re-enables the buttons and emits test_finished. test_running_ is touched
 * only on the GUI thread and blocks a second test. cancel_test_ is the atomic stop flag the
 * worker's request polls, and the destructor sets it before joining.
 */
#include "qt_view/engine_settings_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace yz {

namespace {

// The order must match EngineId's values: index_of() casts the enum straight to the combo box
// index, the tab index and the test_buttons_ slot.
constexpr EngineId kEngines[] = {EngineId::kBaidu, EngineId::kYoudao, EngineId::kTencent, EngineId::kOpenAi};

int index_of(EngineId id) { return static_cast<int>(id); }

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
// Trims the blanks around the text. toStdString() yields UTF-8.
std::string utf8(const QString& text) { return text.trimmed().toStdString(); }

// The edit is created without a parent, and addRow() reparents it to the form's widget. That is
// why field() can find it later by its object name.
QLineEdit* add_field(QFormLayout* form, const char* label, const char* name, bool secret,
                     const char* placeholder = nullptr) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  if (secret) edit->setEchoMode(QLineEdit::Password);
  if (placeholder != nullptr) edit->setPlaceholderText(QString::fromUtf8(placeholder));
  form->addRow(QString::fromUtf8(label), edit);
  return edit;
}

}  // namespace

EngineSettingsPage::EngineSettingsPage(BaiduMaker make_baidu, QWidget* parent)
    : QWidget(parent), make_baidu_(std::move(make_baidu)) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  engine_choice_ = new QComboBox;
  engine_choice_->setObjectName("engine_choice");
  engine_choice_->setToolTip(QString::fromUtf8("改写文章时使用的引擎；下面各页只是查看和填写，不会改变这里的选择"));
  for (EngineId id : kEngines) engine_choice_->addItem(q(engine_display_name(id)));
  top->addRow(QString::fromUtf8("改写引擎"), engine_choice_);
  layout->addLayout(top);

  pages_ = new QTabWidget;
  pages_->setObjectName("engine_pages");
  for (EngineId id : kEngines) {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // The Baidu page gets no fields here. CredentialsDialog later inserts its keys and tier rows
    // above the test button.
    switch (id) {
      case EngineId::kBaidu:
        baidu_form_ = form;
        break;
      case EngineId::kYoudao:
        add_field(form, "服务地址", "youdao_url", false, kYoudaoDefaultUrl);
        add_field(form, "应用ID", "youdao_app_key", false);
        add_field(form, "应用密钥", "youdao_app_secret", true);
        break;
      case EngineId::kTencent:
        add_field(form, "服务地址", "tencent_url", false, kTencentDefaultUrl);
        add_field(form, "SecretId", "tencent_secret_id", false);
        add_field(form, "SecretKey", "tencent_secret_key", true);
        add_field(form, "地域", "tencent_region", false, kTencentDefaultRegion);
        break;
      case EngineId::kOpenAi:
        add_field(form, "接口地址", "openai_base_url", false, kOpenAiDefaultBaseUrl);
        add_field(form, "模型名称", "openai_model", false, "例如 gpt-4o-mini 或 qwen2.5:7b");
        add_field(form, "API 密钥", "openai_api_key", true, "本机模型服务可不填");
        openai_rate_ = new QSpinBox;
        openai_rate_->setObjectName("openai_requests_per_minute");
        openai_rate_->setRange(1, 100000);
        openai_rate_->setValue(60);
        openai_rate_->setSuffix(QString::fromUtf8(" 次/分钟"));
        form->addRow(QString::fromUtf8("请求频率"), openai_rate_);
        break;
    }
    auto* button = new QPushButton(QString::fromUtf8("测试"));
    // Each button is named "test_" followed by the engine's name, so tests can look it up.
    button->setObjectName(QString::fromStdString("test_" + std::string(engine_name(id))));
    connect(button, &QPushButton::clicked, this, [this, id] { start_test(id); });
    test_buttons_[index_of(id)] = button;
    form->addRow(button);
    pages_->addTab(page, q(engine_display_name(id)));
  }
  layout->addWidget(pages_);
  // Choosing the engine shows its page; looking at a page chooses nothing.
  connect(engine_choice_, &QComboBox::currentIndexChanged, pages_, &QTabWidget::setCurrentIndex);

  result_label_ = new QLabel;
  result_label_->setObjectName("test_result");
  result_label_->setWordWrap(true);
  result_label_->setTextFormat(Qt::PlainText);
  result_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The height is three text lines plus 4 px, whatever the message, so a long or short outcome
  // never resizes the page.
  result_label_->setFixedHeight(result_label_->fontMetrics().lineSpacing() * 3 + 4);
  layout->addWidget(result_label_);

  auto* bottom = new QFormLayout;
  fallback_edit_ = new QLineEdit;
  fallback_edit_->setObjectName("fallback");
  fallback_edit_->setPlaceholderText(QString::fromUtf8("例如 youdao,tencent（留空则不启用）"));
  bottom->addRow(QString::fromUtf8("备用引擎"), fallback_edit_);
  layout->addLayout(bottom);

  // Fills every control from default settings, so a page built without a later set_settings()
  // still reads back consistent values.
  set_settings(EngineSettings{});
}

// The stop flag is set first so the request returns early, and joining then ensures the worker no
// longer touches `this`.
EngineSettingsPage::~EngineSettingsPage() {
  cancel_test_ = true;
  if (test_thread_.joinable()) test_thread_.join();
}

// Searches the page's descendants by object name on every call.
QLineEdit* EngineSettingsPage::field(const char* name) const { return findChild<QLineEdit*>(QString::fromUtf8(name)); }

QPushButton* EngineSettingsPage::test_button(EngineId id) const { return test_buttons_[index_of(id)]; }

void EngineSettingsPage::set_settings(const EngineSettings& settings) {
  const EngineConfigs& c = settings.configs;
  engine_choice_->setCurrentIndex(index_of(settings.engine));
  // The tab is set directly as well, because setCurrentIndex() on the combo box emits nothing when
  // its index is unchanged.
  pages_->setCurrentIndex(index_of(settings.engine));
  field("youdao_url")->setText(q(c.youdao.url));
  field("youdao_app_key")->setText(q(c.youdao.app_key));
  field("youdao_app_secret")->setText(q(c.youdao.app_secret));
  field("tencent_url")->setText(q(c.tencent.url));
  field("tencent_secret_id")->setText(q(c.tencent.secret_id));
  field("tencent_secret_key")->setText(q(c.tencent.secret_key));
  field("tencent_region")->setText(q(c.tencent.region));
  field("openai_base_url")->setText(q(c.openai.base_url));
  field("openai_model")->setText(q(c.openai.model));
  field("openai_api_key")->setText(q(c.openai.api_key));
  openai_rate_->setValue(c.openai.requests_per_minute);
  std::string fallback;
  // Engine names are joined with commas and no spaces, the form parse_fallback_value() reads back.
  for (EngineId id : settings.fallback) {
    if (!fallback.empty()) fallback += ",";
    fallback += engine_name(id);
  }
  fallback_edit_->setText(q(fallback));
}

EngineSettings EngineSettingsPage::settings() const {
  EngineSettings s;
  // max() guards against the -1 that an empty combo box reports.
  s.engine = kEngines[std::max(0, engine_choice_->currentIndex())];
  EngineConfigs& c = s.configs;
  // An emptied address falls back to the service's public one.
  const auto url_or = [this](const char* name, const std::string& fallback) {
    const std::string text = utf8(field(name)->text());
    return text.empty() ? fallback : text;
  };
  c.youdao.url = url_or("youdao_url", kYoudaoDefaultUrl);
  c.youdao.app_key = utf8(field("youdao_app_key")->text());
  c.youdao.app_secret = utf8(field("youdao_app_secret")->text());
  c.tencent.url = url_or("tencent_url", kTencentDefaultUrl);
  c.tencent.secret_id = utf8(field("tencent_secret_id")->text());
  c.tencent.secret_key = utf8(field("tencent_secret_key")->text());
  c.tencent.region = url_or("tencent_region", kTencentDefaultRegion);
  c.openai.base_url = url_or("openai_base_url", kOpenAiDefaultBaseUrl);
  c.openai.model = utf8(field("openai_model")->text());
  c.openai.api_key = utf8(field("openai_api_key")->text());
  c.openai.requests_per_minute = openai_rate_->value();
  const std::string fallback = utf8(fallback_edit_->text());
  if (!fallback.empty()) {
    const EngineList list = parse_fallback_value(fallback);
    // One bad name drops the whole list, and s.fallback keeps its default-constructed value.
    // fallback_error() reports the reason.
    if (list.error.empty()) s.fallback = list.engines;
  }
  return s;
}

QString EngineSettingsPage::fallback_error() const {
  const std::string fallback = utf8(fallback_edit_->text());
  if (fallback.empty()) return {};
  return q(parse_fallback_value(fallback).error);
}

QString EngineSettingsPage::test_result_text() const { return result_label_->text(); }

void EngineSettingsPage::start_test(EngineId id) {
  // A second press while a test runs is ignored. All buttons are disabled anyway, but this guards
  // direct calls.
  if (test_running_) return;
  // A std::thread that is still joinable must not be assigned over, so the worker that already
  // finished is joined first.
  if (test_thread_.joinable()) test_thread_.join();  // the last one has finished
  std::shared_ptr<TranslationBackend> backend = make_backend(id, settings().configs, make_baidu_);
  // A null back-end ends the test at once through finish_test(), with no thread started. The
  // message given assumes Baidu lacked keys.
  if (!backend) {
    finish_test(false, QString::fromUtf8("无法测试：这里没有百度翻译的 AppID 和密钥"));
    return;
  }
  test_running_ = true;
  for (QPushButton* button : test_buttons_) button->setEnabled(false);
  show_result(QString::fromUtf8("正在测试……"), QColor());
  // The flag is cleared before the thread starts, so a cancel left over from an earlier test
  // cannot stop this one.
  cancel_test_ = false;
  // The shared_ptr copy keeps the back-end alive for the worker's whole request.
  test_thread_ = std::thread([this, backend] {
    const EngineTestResult result = send_engine_test_request(*backend, &cancel_test_);
    // Queued to the GUI thread; the destructor joins this thread first, so
    // `this` is alive here, and a call left in the queue dies with it.
    QMetaObject::invokeMethod(
        this, [this, ok = result.ok, text = q(result.message)] { finish_test(ok, text); }, Qt::QueuedConnection);
  });
}

// This runs on the GUI thread, either queued from the worker or called directly for a test that
// could not start.
void EngineSettingsPage::finish_test(bool ok, const QString& message) {
  test_running_ = false;
  for (QPushButton* button : test_buttons_) button->setEnabled(true);
  show_result(message, ok ? QColor(0, 110, 0) : QColor(170, 0, 0));
  emit test_finished(ok, message);
}

void EngineSettingsPage::show_result(const QString& text, const QColor& colour) {
  QPalette palette = result_label_->palette();
  // An invalid colour, as used for "正在测试……", restores the page's normal text colour.
  palette.setColor(QPalette::WindowText, colour.isValid() ? colour : this->palette().color(QPalette::WindowText));
  result_label_->setPalette(palette);
  result_label_->setText(text);
  result_label_->setToolTip(text);
}

}  // namespace yz
