/*
 * Builds the settings dialog around an EngineSettingsPage and slots the Baidu keys, the tier
 * choice and its custom limits into the top of that page's Baidu form. The page's Baidu test calls
 * back into this dialog, which builds a back-end from the key fields as they stand at that moment.
 * The dialog saves nothing. After exec() the caller reads app_id(), secret_key(), user_settings()
 * and engine_settings(). The dialog's size is fixed in the constructor, after every row has been
 * inserted.
 */
#include "qt_view/credentials_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/ui_text.h"
#include "qt_view/engine_settings_page.h"
#include "qt_view/qt_services.h"
#include "text/code_page.h"
#include "translate/baidu_backend.h"
#include "translate/translate_settings.h"
#include "window/account_tier_choices.h"

namespace yz {

namespace {

// Keys as the service takes them: UTF-8, blanks around them trimmed (as
// saving them trims them).
std::string trimmed_utf8(const QString& text) { return text.trimmed().toUtf8().toStdString(); }

}  // namespace

CredentialsDialog::CredentialsDialog(const std::string& app_id, const std::string& secret_key, QWidget* parent,
                                     const UserSettings& user, const EngineSettings& engines,
                                     std::string baidu_endpoint)
    : QDialog(parent),
      user_(user),
      baidu_endpoint_(baidu_endpoint.empty() ? std::string(kDefaultTranslateEndpoint) : std::move(baidu_endpoint)) {
  setObjectName("CredentialsDialog");
  setWindowTitle(to_qstring(gbk("设置")));
  app_id_edit_ = new QLineEdit(to_qstring(app_id), this);
  app_id_edit_->setObjectName("AppIDInput");
  secret_key_edit_ = new QLineEdit(to_qstring(secret_key), this);
  secret_key_edit_->setObjectName("SecretKeyInput");
  secret_key_edit_->setEchoMode(QLineEdit::Password);
  auto* show_secret = new QCheckBox(to_qstring(gbk("显示密钥")), this);
  show_secret->setObjectName("ShowSecretKey");
  connect(show_secret, &QCheckBox::toggled, this,
          [this](bool shown) { secret_key_edit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("DialogButtons");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  tier_choice_ = new QComboBox(this);
  tier_choice_->setObjectName("TierChoice");
  // Index 0 is the fallback when the stored tier matches no choice's name. If several names match,
  // the last one wins.
  int current = 0;
  for (int i = 0; i < static_cast<int>(std::size(kTierChoices)); ++i) {
    tier_choice_->addItem(QString::fromUtf8(kTierChoices[i].text), QString::fromUtf8(kTierChoices[i].name));
    if (user.tier == kTierChoices[i].name) current = i;
  }
  tier_choice_->setCurrentIndex(current);
  custom_qps_ = new QDoubleSpinBox(this);
  custom_qps_->setObjectName("CustomQps");
  custom_qps_->setRange(0.1, 10000);
  custom_qps_->setDecimals(1);
  // The spin box clamps a stored value to its range. A saved 0, for example, shows and is returned
  // as 0.1.
  custom_qps_->setValue(user.custom_requests_per_second);
  custom_max_chars_ = new QSpinBox(this);
  custom_max_chars_->setObjectName("CustomMaxChars");
  custom_max_chars_->setRange(20, 1000000);
  custom_max_chars_->setValue(user.custom_max_chars);
  // Only the choice whose data is "custom" enables the two limits. The call below sets the initial
  // state, because the signal fires only on later changes.
  auto update_custom = [this] {
    const bool custom = tier_choice_->currentData().toString() == "custom";
    custom_qps_->setEnabled(custom);
    custom_max_chars_->setEnabled(custom);
  };
  connect(tier_choice_, &QComboBox::currentIndexChanged, this, update_custom);
  update_custom();

  // Baidu's test uses the keys as typed here, and nothing is saved by it.
  engines_ = new EngineSettingsPage(
      [this]() -> std::unique_ptr<TranslationBackend> {
        // The fields are read when "测试" is pressed, not when the dialog is built, so unsaved edits
        // are what get tested.
        BaiduAccount account;
        account.endpoint = baidu_endpoint_;
        account.app_id = trimmed_utf8(app_id_edit_->text());
        account.secret_key = trimmed_utf8(secret_key_edit_->text());
        return std::make_unique<BaiduBackend>(std::move(account));
      },
      this);
  engines_->setObjectName("EngineSettings");
  engines_->set_settings(engines);
  QFormLayout* form = engines_->baidu_form();
  int row = 0;
  // Rows go in from row 0 up, so they stand above the test button the page has already put on the
  // Baidu form.
  form->insertRow(row++, "AppID", app_id_edit_);
  form->insertRow(row++, to_qstring(gbk("密钥")), secret_key_edit_);
  form->insertRow(row++, QString(), show_secret);
  form->insertRow(row++, QString::fromUtf8("账户版本"), tier_choice_);
  form->insertRow(row++, QString::fromUtf8("每秒请求数"), custom_qps_);
  form->insertRow(row++, QString::fromUtf8("每次字符数"), custom_max_chars_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(engines_);
  layout->addWidget(buttons);
  setMinimumWidth(420);
  // Its content's size, once: a test's outcome or another page never makes
  // the dialog jump.
  adjustSize();
  // This must come last: the rows inserted above and the page's fixed-height result line have to
  // be counted in before the size is frozen.
  setFixedSize(size());
}

// Unlike the Baidu test, these getters return the text untrimmed. The header says the caller does
// the trimming.
std::string CredentialsDialog::app_id() const { return from_qstring(app_id_edit_->text()); }

std::string CredentialsDialog::secret_key() const { return from_qstring(secret_key_edit_->text()); }

EngineSettings CredentialsDialog::engine_settings() const { return engines_->settings(); }

UserSettings CredentialsDialog::user_settings() const {
  // Starting from the copy given to the constructor keeps every UserSettings field this dialog
  // does not show.
  UserSettings settings = user_;
  settings.tier = tier_choice_->currentData().toString().toStdString();
  settings.custom_requests_per_second = custom_qps_->value();
  settings.custom_max_chars = custom_max_chars_->value();
  return settings;
}

}  // namespace yz
