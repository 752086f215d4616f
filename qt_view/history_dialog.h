// HistoryDialog: "历史", the stored rewrites in a list (time, first line,
// 原创度), newest first, with a search box over articles and results, and
// buttons to open an entry back into the window, delete entries and export
// them as text files.
//
// The dialog reads and changes the store it is given; it never closes or
// replaces it. A disabled store shows its reason in the dialog's status line
// and an empty list. Widgets carry object names for tests: "historySearch",
// "historyList", "historyOpen", "historyDelete", "historyExport",
// "historyStatus". GUI thread only.
#ifndef YANZHOU_QT_VIEW_HISTORY_DIALOG_H_
#define YANZHOU_QT_VIEW_HISTORY_DIALOG_H_

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "core/history_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace yz {

class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  // At most this many entries are listed (the newest, or the newest found).
  static constexpr int kListLimit = 500;

  // `store` must outlive the dialog. The list is filled at once.
  explicit HistoryDialog(HistoryStore& store, QWidget* parent = nullptr);

  // Receives the entry (its full texts) when the user opens one with "打开"
  // or a double click; the dialog is accepted afterwards. Without a handler
  // nothing can be opened.
  void set_open_handler(std::function<void(const HistoryEntry&)> handler);

  // Asks for the folder to export into; an empty text cancels. Default: a
  // QFileDialog folder chooser. Tests install one that answers at once.
  using FolderChooser = std::function<QString(QWidget* parent)>;
  void set_folder_chooser(FolderChooser chooser);

  // Reads the list again for the search box's text.
  void reload();

  // The entries listed now, in list order.
  const std::vector<HistoryEntry>& listed() const { return entries_; }

 private:
  std::vector<int> selected_rows() const;
  void update_buttons();
  void open_selected();
  void delete_selected();
  void export_selected();
  void set_status(const QString& text);

  HistoryStore& store_;
  std::function<void(const HistoryEntry&)> open_handler_;
  FolderChooser folder_chooser_;
  std::vector<HistoryEntry> entries_;
  QLineEdit* search_;
  QTreeWidget* list_;
  QPushButton* open_;
  QPushButton* delete_;
  QPushButton* export_;
  QLabel* status_;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_HISTORY_DIALOG_H_
