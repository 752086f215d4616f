/*
 * Shows the terms one per line in a plain text box, with the auto-protect check box and OK/Cancel
 * below; the dialog keeps no copy of the list, so terms() and auto_protect() read the widgets
 * directly, and the caller reads them once the dialog is accepted.
 */
#include "qt_view/protected_terms_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "rewrite/protected_terms.h"

namespace yz {

ProtectedTermsDialog::ProtectedTermsDialog(const std::vector<std::string>& terms, bool auto_protect, QWidget* parent)
    : QDialog(parent) {
  setObjectName(kObjectName);
  setWindowTitle(QString::fromUtf8("锁定词"));
  auto* hint = new QLabel(QString::fromUtf8("每行一个词，改写时原样保留（如品牌名、产品名、关键词）："), this);
  hint->setWordWrap(true);

  // Each term gets a trailing "\n", so {"a", "b"} fills the box with "a\nb\n".
  std::string lines;
  for (const std::string& term : terms) {
    lines += term;
    lines += '\n';
  }
  terms_edit_ = new QPlainTextEdit(this);
  terms_edit_->setObjectName(kTermsInput);
  terms_edit_->setPlainText(QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
  // No wrapping keeps one term per visible line.
  terms_edit_->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto_protect_box_ = new QCheckBox(QString::fromUtf8("自动保护网址、邮箱、数字和英文词"), this);
  auto_protect_box_->setObjectName(kAutoProtect);
  auto_protect_box_->setChecked(auto_protect);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(kButtons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hint);
  layout->addWidget(terms_edit_);
  layout->addWidget(auto_protect_box_);
  layout->addWidget(buttons);
  setMinimumSize(360, 320);
}

std::vector<std::string> ProtectedTermsDialog::terms() const {
  QByteArray utf8 = terms_edit_->toPlainText().toUtf8();
  // The text is converted and parsed on each call, so the result follows the box's current
  // contents.
  return parse_term_list(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

bool ProtectedTermsDialog::auto_protect() const { return auto_protect_box_->isChecked(); }

}  // namespace yz
