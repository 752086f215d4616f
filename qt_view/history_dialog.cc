/*
 * Shows the history store's entries matching the search box, at most kListLimit of them, and lets
 * the user open one, delete some or export some. reload() refills entries_ from the store and
 * rebuilds the list. Each row keeps its index into entries_ as item data, and selected_rows()
 * turns the selection back into those indices. Every action reads entries_ through those indices.
 * update_buttons() runs after each reload, selection change or handler change, so the buttons
 * follow the selection, the open handler and whether the store can be written. Opening hands the
 * entry to the caller's handler and closes the dialog.
 */
#include "qt_view/history_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/file_io.h"
#include "qt_view/dialog_hook.h"
#include "window/history_export.h"
#include "window/history_title.h"

namespace yz {
namespace {

// The size is passed along, so the conversion does not depend on a terminating null in the text.
QString from_utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// A negative originality means none was measured and shows as "-". Otherwise one decimal is shown,
// e.g. 87.26 gives "87.3%".
QString originality_cell(double originality) {
  if (originality < 0) return QStringLiteral("-");
  return QString::number(originality, 'f', 1) + QLatin1Char('%');
}

QString choose_folder_with_dialog(QWidget* parent) {
  // Qt's own chooser (not the system's), which speaks Chinese with Qt's
  // translations.
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("导出到文件夹"), QString(),
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

}  // namespace

HistoryDialog::HistoryDialog(HistoryStore& store, QWidget* parent)
    : QDialog(parent), store_(store), folder_chooser_(choose_folder_with_dialog) {
  setWindowTitle(QStringLiteral("历史"));
  resize(640, 420);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("historySearch"));
  search_->setPlaceholderText(QStringLiteral("搜索原文和结果"));
  search_->setClearButtonEnabled(true);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("historyList"));
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("首行"), QStringLiteral("原创度")});
  list_->setRootIsDecorated(false);
  // One line a row, every row as high as the next.
  list_->setUniformRowHeights(true);
  list_->setWordWrap(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

  open_ = new QPushButton(QStringLiteral("打开"), this);
  open_->setObjectName(QStringLiteral("historyOpen"));
  delete_ = new QPushButton(QStringLiteral("删除"), this);
  delete_->setObjectName(QStringLiteral("historyDelete"));
  export_ = new QPushButton(QStringLiteral("导出..."), this);
  export_->setObjectName(QStringLiteral("historyExport"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("historyStatus"));
  status_->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(open_);
  buttons->addWidget(delete_);
  buttons->addWidget(export_);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search_);
  layout->addWidget(list_, 1);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  // Every keystroke re-runs the store search and rebuilds the list, which drops the current
  // selection.
  connect(search_, &QLineEdit::textChanged, this, [this] { reload(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { open_selected(); });
  connect(open_, &QPushButton::clicked, this, [this] { open_selected(); });
  connect(delete_, &QPushButton::clicked, this, [this] { delete_selected(); });
  connect(export_, &QPushButton::clicked, this, [this] { export_selected(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  reload();
}

void HistoryDialog::set_open_handler(std::function<void(const HistoryEntry&)> handler) {
  open_handler_ = std::move(handler);
  // The open button depends on whether a handler exists, so the buttons are recomputed right away.
  update_buttons();
}

void HistoryDialog::set_folder_chooser(FolderChooser chooser) { folder_chooser_ = std::move(chooser); }

void HistoryDialog::reload() {
  // The query is trimmed and UTF-8, and results are capped at kListLimit.
  QByteArray query = search_->text().trimmed().toUtf8();
  auto found = store_.search(std::string_view(query.constData(), static_cast<size_t>(query.size())), kListLimit);
  entries_ = std::move(found.value);
  list_->clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const HistoryEntry& entry = entries_[i];
    const QString title = from_utf8(history_title(entry.article));
    QString first = title;
    // Cancelled and failed runs get a prefix in the list. The tooltip keeps the bare first line.
    if (entry.outcome != HistoryOutcome::kSuccess) {
      first = (entry.outcome == HistoryOutcome::kCancelled ? QStringLiteral("[已取消] ") : QStringLiteral("[失败] ")) +
              first;
    }
    auto* item =
        new QTreeWidgetItem({from_utf8(format_local_time(entry.time)), first, originality_cell(entry.originality)});
    // This index into entries_ stays valid only until the next reload() replaces entries_.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    item->setToolTip(1, title);
    list_->addTopLevelItem(item);
  }
  // A failed search takes precedence over a standing store problem, and either one replaces the
  // count.
  if (!found.status.ok) {
    set_status(from_utf8(found.status.message));
  } else if (!store_.problem().empty()) {
    set_status(from_utf8(store_.problem()));
  } else {
    set_status(QStringLiteral("%1 条").arg(entries_.size()));
  }
  update_buttons();
}

std::vector<int> HistoryDialog::selected_rows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : list_->selectedItems()) rows.push_back(item->data(0, Qt::UserRole).toInt());
  // Sorted ascending, so deletion and export work in list order, whatever order the rows were
  // selected in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void HistoryDialog::update_buttons() {
  size_t selected = list_->selectedItems().size();
  // Deleting needs a store that is both enabled and writable. Exporting needs only a selection.
  bool writable = store_.enabled() && !store_.read_only();
  open_->setEnabled(selected == 1 && open_handler_ != nullptr);
  delete_->setEnabled(selected > 0 && writable);
  export_->setEnabled(selected > 0);
}

void HistoryDialog::open_selected() {
  std::vector<int> rows = selected_rows();
  // Opening takes exactly one row, and does nothing without a handler.
  if (rows.size() != 1 || !open_handler_) return;
  open_handler_(entries_[static_cast<size_t>(rows[0])]);
  accept();
}

void HistoryDialog::delete_selected() {
  std::vector<int> rows = selected_rows();
  if (rows.empty()) return;
  QMessageBox question(QMessageBox::Question, QStringLiteral("历史"),
                       QStringLiteral("删除选中的 %1 条历史记录？原文和结果将从历史文件中抹去。").arg(rows.size()),
                       QMessageBox::Yes | QMessageBox::No, this);
  // "No" is the default, so pressing Enter by mistake deletes nothing.
  question.setDefaultButton(QMessageBox::No);
  if (exec_modal(question) != QMessageBox::Yes) return;
  QString failure;
  // Removal stops at the first failure. Entries removed before it stay removed.
  for (int row : rows) {
    auto removed = store_.remove(entries_[static_cast<size_t>(row)].id);
    if (!removed.status.ok) {
      failure = from_utf8(removed.status.message);
      break;
    }
  }
  // The reload comes first because it sets the count as the status line. Setting the failure
  // afterwards keeps it visible.
  reload();
  if (!failure.isEmpty()) set_status(failure);
}

void HistoryDialog::export_selected() {
  std::vector<int> rows = selected_rows();
  // With no chooser, export does nothing.
  if (rows.empty() || !folder_chooser_) return;
  QString folder = folder_chooser_(this);
  // An empty folder means the chooser was cancelled.
  if (folder.isEmpty()) return;
  const QByteArray utf8 = folder.toUtf8();
  const HistoryExport exported = export_history_rows(
      entries_, rows, path_from_utf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
  // The status line shows the export's own message, whether it succeeded or failed.
  set_status(from_utf8(exported.status));
}

void HistoryDialog::set_status(const QString& text) { status_->setText(text); }

}  // namespace yz
