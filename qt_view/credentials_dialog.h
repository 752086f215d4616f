// CredentialsDialog: where the user enters the AppID and secret key, and
// picks the account's tier (how many requests a second and characters a
// request it may send; custom values for other accounts). The secret is
// masked unless "显示密钥" is ticked. The dialog only collects the choices;
// the caller trims and saves them (MainWindow::set_credentials,
// MainWindow::set_user_settings).
#ifndef YANZHOU_QT_VIEW_CREDENTIALS_DIALOG_H_
#define YANZHOU_QT_VIEW_CREDENTIALS_DIALOG_H_

#include <string>

#include <QDialog>

#include "core/user_settings.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace yz {

class CredentialsDialog : public QDialog {
  Q_OBJECT

 public:
  // The initial texts are GBK.
  CredentialsDialog(const std::string& app_id, const std::string& secret_key, QWidget* parent = nullptr,
                    const UserSettings& user = UserSettings());

  std::string app_id() const;      // GBK, as typed
  std::string secret_key() const;  // GBK, as typed
  // The given settings with the tier chosen here.
  UserSettings user_settings() const;

 private:
  QLineEdit* app_id_edit_;
  QLineEdit* secret_key_edit_;
  QComboBox* tier_choice_;
  QDoubleSpinBox* custom_qps_;
  QSpinBox* custom_max_chars_;
  UserSettings user_;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_CREDENTIALS_DIALOG_H_
