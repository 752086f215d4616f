/*
 * Builds a dialog with two line edits filled from the caller's texts, a checkbox that switches the
 * secret between masked and plain echo, and OK/Cancel buttons wired to accept and reject. The
 * accessors read the edits back on each call, so the caller must check how the dialog ended before
 * using them.
 */
#include "app/credentials_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/qt_services.h"
#include "app/ui_text.h"

namespace yz {

CredentialsDialog::CredentialsDialog(const std::string& app_id, const std::string& secret_key,
                                     QWidget* parent)
    : QDialog(parent) {
  // Each widget gets an object name so it can be looked up by name, for example with
  // QObject::findChild.
  setObjectName("CredentialsDialog");
  setWindowTitle(to_qstring(gbk("设置")));
  // Children are parented to the dialog, so Qt deletes them with it and the raw pointers are never
  // deleted here.
  app_id_edit_ = new QLineEdit(to_qstring(app_id), this);
  app_id_edit_->setObjectName("AppIDInput");
  secret_key_edit_ = new QLineEdit(to_qstring(secret_key), this);
  secret_key_edit_->setObjectName("SecretKeyInput");
  secret_key_edit_->setEchoMode(QLineEdit::Password);
  auto* show_secret = new QCheckBox(to_qstring(gbk("显示密钥")), this);
  show_secret->setObjectName("ShowSecretKey");
  // The lambda's context object is the dialog, so the connection is dropped when the dialog is
  // destroyed.
  connect(show_secret, &QCheckBox::toggled, this, [this](bool shown) {
    secret_key_edit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("DialogButtons");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The form layout has no parent here; addLayout below gives it one.
  auto* form = new QFormLayout;
  form->addRow("AppID", app_id_edit_);
  form->addRow(to_qstring(gbk("密钥")), secret_key_edit_);
  form->addRow(QString(), show_secret);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(360);
}

// Returns whatever is typed at the time of the call, even after Cancel.
std::string CredentialsDialog::app_id() const { return from_qstring(app_id_edit_->text()); }

std::string CredentialsDialog::secret_key() const { return from_qstring(secret_key_edit_->text()); }

}  // namespace yz
