// ProtectedTermsDialog: the "锁定词" dialog, where the user edits the terms a
// rewrite must keep as they are, one a line, and chooses whether links,
// e-mail addresses, numbers with units and English words are kept too. The
// dialog only collects; the caller stores the list (save_protected_terms)
// and the switch. GUI thread only; run it with exec_modal (app/dialog_hook.h).
#ifndef YANZHOU_QT_VIEW_PROTECTED_TERMS_DIALOG_H_
#define YANZHOU_QT_VIEW_PROTECTED_TERMS_DIALOG_H_

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;

namespace yz {

class ProtectedTermsDialog : public QDialog {
  Q_OBJECT

 public:
  // Object names, for tests and style sheets.
  static constexpr char kObjectName[] = "ProtectedTermsDialog";
  static constexpr char kTermsInput[] = "ProtectedTermsInput";
  static constexpr char kAutoProtect[] = "AutoProtect";
  static constexpr char kButtons[] = "DialogButtons";

  // Terms are UTF-8.
  ProtectedTermsDialog(const std::vector<std::string>& terms, bool auto_protect, QWidget* parent = nullptr);

  // The edited list, UTF-8, cleaned as parse_term_list does.
  std::vector<std::string> terms() const;
  bool auto_protect() const;

 private:
  QPlainTextEdit* terms_edit_;
  QCheckBox* auto_protect_box_;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_PROTECTED_TERMS_DIALOG_H_
