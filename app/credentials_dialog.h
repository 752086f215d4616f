// CredentialsDialog: where the user enters the AppID and secret key. The
// secret is masked unless "显示密钥" is ticked. The dialog only collects the
// texts; the caller trims and saves them (MainWindow::set_credentials).
#ifndef YANZHOU_APP_CREDENTIALS_DIALOG_H_
#define YANZHOU_APP_CREDENTIALS_DIALOG_H_

#include <string>

#include <QDialog>

class QLineEdit;

namespace yz {

class CredentialsDialog : public QDialog {
  Q_OBJECT

 public:
  // The initial texts are GBK.
  CredentialsDialog(const std::string& app_id, const std::string& secret_key, QWidget* parent = nullptr);

  std::string app_id() const;      // GBK, as typed
  std::string secret_key() const;  // GBK, as typed

 private:
  QLineEdit* app_id_edit_;
  QLineEdit* secret_key_edit_;
};

}  // namespace yz

#endif  // YANZHOU_APP_CREDENTIALS_DIALOG_H_
