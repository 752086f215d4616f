// EngineSettingsPage: the engines part of the settings dialog. The choice
// of the engine that rewrites ("改写引擎"), one page per engine with its
// fields (secrets masked), the fallback order, and a "测试" button on each
// page that sends one short request with the fields as they stand (nothing
// is saved by it) and shows the outcome in a line below. Looking at an
// engine's page chooses nothing; choosing an engine shows its page. The
// outcome line keeps room for three lines, so the page keeps its size
// whatever it says (the whole text is also its tooltip).
//
// The test runs on a thread of its own; the page stays responsive, and its
// result arrives on the GUI thread (test_finished). Only one test runs at a
// time. Destroying the page cancels a running test and waits for it (the
// request gives up within about 50 ms). The page only collects values; the
// caller saves them (save_engine_settings) and the Baidu keys
// (CredentialsDialog).
#ifndef YANZHOU_QT_VIEW_ENGINE_SETTINGS_PAGE_H_
#define YANZHOU_QT_VIEW_ENGINE_SETTINGS_PAGE_H_

#include <QColor>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/engine_settings_file.h"
#include "translate/engine_test_request.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace yz {

class EngineSettingsPage : public QWidget {
  Q_OBJECT

 public:
  // make_baidu builds the Baidu back-end for its test from the keys as the
  // caller's fields hold them (it is called on the GUI thread when "测试" is
  // pressed); without one, testing Baidu says it cannot.
  explicit EngineSettingsPage(BaiduMaker make_baidu = {}, QWidget* parent = nullptr);
  ~EngineSettingsPage() override;

  // Fills every control from the settings.
  void set_settings(const EngineSettings& settings);
  // The values as they stand; fallback names that do not parse are left out
  // (fallback_error() says which).
  EngineSettings settings() const;
  // Empty when the fallback field parses (an empty field is no fallback).
  QString fallback_error() const;

  // The outcome line of the last test ("" before the first).
  QString test_result_text() const;
  bool test_running() const { return test_running_; }

  // Controls, for the dialog's layout and for tests. The Baidu page's form
  // is empty but for its "测试" button: the dialog puts the keys there.
  QComboBox* engine_choice() const { return engine_choice_; }
  QTabWidget* pages() const { return pages_; }
  QFormLayout* baidu_form() const { return baidu_form_; }
  QPushButton* test_button(EngineId id) const;
  QLineEdit* field(const char* name) const;  // by object name, e.g. "youdao_app_secret"

 signals:
  void test_finished(bool ok, const QString& message);

 private:
  void start_test(EngineId id);
  void finish_test(bool ok, const QString& message);
  // The outcome line; an invalid colour: the page's own.
  void show_result(const QString& text, const QColor& colour);

  BaiduMaker make_baidu_;
  QComboBox* engine_choice_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QFormLayout* baidu_form_ = nullptr;
  QPushButton* test_buttons_[4] = {};
  QLineEdit* fallback_edit_ = nullptr;
  QSpinBox* openai_rate_ = nullptr;
  QLabel* result_label_ = nullptr;

  std::thread test_thread_;
  std::atomic<bool> cancel_test_{false};
  bool test_running_ = false;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_ENGINE_SETTINGS_PAGE_H_
