// CredentialsDialog: the settings dialog ("设置"). The engine that rewrites
// is chosen on its own ("改写引擎"); below it one page per engine: Baidu's
// with the AppID and secret key and the account's tier (how many requests a
// second and characters a request it may send; custom values for other
// accounts), the other engines' with their fields (EngineSettingsPage).
// Every page has a "测试" button that sends one short request with the
// fields as typed, Baidu's included. Secrets are masked unless "显示密钥"
// is ticked.
//
// The dialog takes the size of its content once and keeps it. It only
// collects the choices; the caller trims and saves them
// (MainWindow::set_credentials, MainWindow::set_user_settings,
// save_engine_settings).
#ifndef YANZHOU_QT_VIEW_CREDENTIALS_DIALOG_H_
#define YANZHOU_QT_VIEW_CREDENTIALS_DIALOG_H_

#include <QDialog>
#include <string>

#include "core/engine_settings_file.h"
#include "core/user_settings.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace yz {

class EngineSettingsPage;

class CredentialsDialog : public QDialog {
  Q_OBJECT

 public:
  // The initial keys are GBK. baidu_endpoint: where the Baidu test is sent
  // (the run's translation endpoint).
  CredentialsDialog(const std::string& app_id, const std::string& secret_key, QWidget* parent = nullptr,
                    const UserSettings& user = UserSettings(), const EngineSettings& engines = EngineSettings(),
                    std::string baidu_endpoint = std::string());

  std::string app_id() const;      // GBK, as typed
  std::string secret_key() const;  // GBK, as typed
  // The given settings with the tier chosen here.
  UserSettings user_settings() const;
  // The engine chosen to rewrite, the fallback and the other engines' fields.
  EngineSettings engine_settings() const;
  EngineSettingsPage* engines() const { return engines_; }

 private:
  QLineEdit* app_id_edit_;
  QLineEdit* secret_key_edit_;
  QComboBox* tier_choice_;
  QDoubleSpinBox* custom_qps_;
  QSpinBox* custom_max_chars_;
  EngineSettingsPage* engines_;
  UserSettings user_;
  std::string baidu_endpoint_;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_CREDENTIALS_DIALOG_H_
