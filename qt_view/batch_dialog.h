// BatchDialog: "批量", many article files rewritten into one output folder
// (see batch_rewrite.h): files and folders added through choosers, the
// output folder, "覆盖已有结果" (rewrite files whose result exists), a list
// with each file's state (a running file's with its percent), start and
// cancel. While a batch runs, one bar shows it over all files (finished
// files and the running ones' share) and another the file that reported
// last: its requests, percent and time left.
//
// The batch runs on a thread of the dialog's own; its state changes reach
// the list through queued calls on the GUI thread. Closing or destroying
// the dialog cancels a running batch (the destructor waits for it, which
// takes at most one request's time). Widgets carry object names for tests:
// "batchAddFiles", "batchAddFolder", "batchOutDir", "batchOutDirLabel",
// "batchForce", "batchList", "batchStart", "batchCancel", "batchStatus",
// "batchProgress", "batchFileProgress", "batchFileLabel".
// GUI thread only.
#ifndef YANZHOU_QT_VIEW_BATCH_DIALOG_H_
#define YANZHOU_QT_VIEW_BATCH_DIALOG_H_

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_rewrite.h"
#include "core/rewrite_service.h"
#include "window/batch_progress.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace yz {

class BatchDialog : public QDialog {
  Q_OBJECT

 public:
  // `service` must outlive the dialog.
  explicit BatchDialog(RewriteService& service, QWidget* parent = nullptr);
  ~BatchDialog() override;

  // Asks for article files; an empty list cancels. Default: a QFileDialog.
  using FilesChooser = std::function<QStringList(QWidget* parent)>;
  void set_files_chooser(FilesChooser chooser);
  // Asks for a folder (to add, or to write into: the title says which); an
  // empty text cancels. Default: a QFileDialog folder chooser.
  using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;
  void set_folder_chooser(FolderChooser chooser);

  // Starts the batch (as the "开始" button does); false, with the reason in
  // the status line, without files or an output folder or while running.
  bool start();
  // Cancels a running batch; it reports "已取消" once its rewrites stopped.
  void cancel();
  bool running() const { return running_; }

  // The files listed now and their states, in list order.
  const std::vector<BatchFile>& files() const { return files_; }

 signals:
  // A started batch has ended (all files finished, or cancelled).
  void batch_finished();

 public slots:
  void reject() override;

 private:
  void add_files();
  void add_folder();
  void choose_out_dir();
  void relist();
  void show_file(std::size_t index);
  void apply_change(std::size_t index, const BatchFile& file, const BatchCounts& counts);
  void apply_progress(std::size_t index, const RewriteProgress& progress);
  void finish(const BatchCounts& counts, bool cancelled);
  void update_buttons();

  RewriteService& service_;
  FilesChooser files_chooser_;
  FolderChooser folder_chooser_;
  std::vector<std::string> inputs_;  // as added: files and folders
  std::string out_dir_;
  std::vector<BatchFile> files_;

  std::unique_ptr<BatchRewrite> batch_;
  std::thread worker_;
  CancelToken cancel_;
  bool running_ = false;
  BatchProgress progress_;

  QPushButton* add_files_ = nullptr;
  QPushButton* add_folder_ = nullptr;
  QPushButton* out_dir_button_ = nullptr;
  QLabel* out_dir_label_ = nullptr;
  QCheckBox* force_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* overall_bar_ = nullptr;
  QProgressBar* file_bar_ = nullptr;
  QLabel* file_label_ = nullptr;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_BATCH_DIALOG_H_
