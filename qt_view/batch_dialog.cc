/*
 * Builds the batch dialog and drives one batch at a time. Added paths are expanded into the file
 * list, and start() creates a BatchRewrite and runs it on a worker thread. Every callback from
 * that thread is posted back to the GUI thread with a queued invokeMethod. There apply_change and
 * apply_progress update files_, the rows and the bars through BatchProgress. finish joins the
 * worker, drops the batch and reports the counts, while running_ gates the inputs and discards
 * late updates.
 */
#include "qt_view/batch_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace yz {
namespace {

QString from_utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Paths as the file system takes them (the local 8-bit encoding).
std::string to_path(const QString& path) { return path.toLocal8Bit().toStdString(); }
// Decodes with the same local 8-bit encoding to_path uses, so a path converted by to_path reads
// back as the same text.
QString from_path(const std::string& path) {
  return QString::fromLocal8Bit(path.data(), static_cast<int>(path.size()));
}

// Qt's own choosers (not the system's), which speak Chinese with Qt's
// translations.
QStringList choose_files_with_dialog(QWidget* parent) {
  return QFileDialog::getOpenFileNames(parent, QStringLiteral("添加文章"), QString(),
                                       QStringLiteral("文章 (*.txt *.html *.htm *.md *.markdown);;所有文件 (*)"),
                                       nullptr, QFileDialog::DontUseNativeDialog);
}

QString choose_folder_with_dialog(QWidget* parent, const QString& title) {
  return QFileDialog::getExistingDirectory(parent, title, QString(),
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

// Copies a BatchProgress bar's range, value, text and text visibility onto the widget. A default
// Bar resets the per-file bar at start.
void show_bar(QProgressBar* widget, const BatchProgress::Bar& bar) {
  widget->setRange(0, bar.maximum);
  widget->setValue(bar.value);
  // The texts have no "%p", "%v" or "%m" for the bar to replace.
  widget->setFormat(from_utf8(bar.text));
  widget->setTextVisible(bar.text_visible);
}

}  // namespace

// The choosers default to Qt's dialogs and can be replaced with set_files_chooser and
// set_folder_chooser.
BatchDialog::BatchDialog(RewriteService& service, QWidget* parent)
    : QDialog(parent),
      service_(service),
      files_chooser_(choose_files_with_dialog),
      folder_chooser_(choose_folder_with_dialog) {
  setWindowTitle(QStringLiteral("批量"));
  resize(640, 420);

  add_files_ = new QPushButton(QStringLiteral("添加文件..."), this);
  add_files_->setObjectName(QStringLiteral("batchAddFiles"));
  add_folder_ = new QPushButton(QStringLiteral("添加文件夹..."), this);
  add_folder_->setObjectName(QStringLiteral("batchAddFolder"));
  out_dir_button_ = new QPushButton(QStringLiteral("输出文件夹..."), this);
  out_dir_button_->setObjectName(QStringLiteral("batchOutDir"));
  out_dir_label_ = new QLabel(QStringLiteral("（未选择输出文件夹）"), this);
  out_dir_label_->setObjectName(QStringLiteral("batchOutDirLabel"));
  force_ = new QCheckBox(QStringLiteral("覆盖已有结果"), this);
  force_->setObjectName(QStringLiteral("batchForce"));

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("batchList"));
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("文件"), QStringLiteral("状态"), QStringLiteral("原因")});
  list_->setRootIsDecorated(false);
  list_->header()->setStretchLastSection(true);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("batchStatus"));
  start_ = new QPushButton(QStringLiteral("开始"), this);
  start_->setObjectName(QStringLiteral("batchStart"));
  cancel_button_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_button_->setObjectName(QStringLiteral("batchCancel"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  overall_bar_ = new QProgressBar(this);
  overall_bar_->setObjectName(QStringLiteral("batchProgress"));
  // A range of 0 to 1 at value 0 shows an empty bar until a batch starts.
  overall_bar_->setRange(0, 1);
  overall_bar_->setValue(0);
  overall_bar_->setTextVisible(false);
  file_label_ = new QLabel(this);
  file_label_->setObjectName(QStringLiteral("batchFileLabel"));
  file_bar_ = new QProgressBar(this);
  file_bar_->setObjectName(QStringLiteral("batchFileProgress"));
  file_bar_->setRange(0, 1);
  file_bar_->setValue(0);
  file_bar_->setTextVisible(false);

  auto* inputs = new QHBoxLayout;
  inputs->addWidget(add_files_);
  inputs->addWidget(add_folder_);
  inputs->addStretch(1);
  auto* output = new QHBoxLayout;
  output->addWidget(out_dir_button_);
  output->addWidget(out_dir_label_, 1);
  output->addWidget(force_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(start_);
  buttons->addWidget(cancel_button_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(inputs);
  layout->addWidget(list_, 1);
  layout->addLayout(output);
  layout->addWidget(overall_bar_);
  auto* current = new QHBoxLayout;
  current->addWidget(file_label_, 1);
  current->addWidget(file_bar_, 2);
  layout->addLayout(current);
  layout->addLayout(buttons);

  connect(add_files_, &QPushButton::clicked, this, [this] { add_files(); });
  connect(add_folder_, &QPushButton::clicked, this, [this] { add_folder(); });
  connect(out_dir_button_, &QPushButton::clicked, this, [this] { choose_out_dir(); });
  connect(start_, &QPushButton::clicked, this, [this] { start(); });
  connect(cancel_button_, &QPushButton::clicked, this, [this] { cancel(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  update_buttons();
}

// Cancels first so the batch stops, then joins so the worker thread, which uses `this` and the
// batch, does not outlive the dialog.
BatchDialog::~BatchDialog() {
  cancel_.cancel();
  if (worker_.joinable()) worker_.join();
}

void BatchDialog::set_files_chooser(FilesChooser chooser) { files_chooser_ = std::move(chooser); }
void BatchDialog::set_folder_chooser(FolderChooser chooser) { folder_chooser_ = std::move(chooser); }

void BatchDialog::add_files() {
  // Ignored while running. Empty names from the chooser are skipped, and the list is rebuilt from
  // all inputs.
  if (running_ || !files_chooser_) return;
  for (const QString& file : files_chooser_(this)) {
    if (!file.isEmpty()) inputs_.push_back(to_path(file));
  }
  relist();
}

void BatchDialog::add_folder() {
  if (running_ || !folder_chooser_) return;
  const QString folder = folder_chooser_(this, QStringLiteral("添加文件夹"));
  if (folder.isEmpty()) return;
  inputs_.push_back(to_path(folder));
  relist();
}

void BatchDialog::choose_out_dir() {
  if (running_ || !folder_chooser_) return;
  const QString folder = folder_chooser_(this, QStringLiteral("输出到文件夹"));
  if (folder.isEmpty()) return;
  out_dir_ = to_path(folder);
  out_dir_label_->setText(folder);
  update_buttons();
}

// Rebuilds files_ from scratch by expanding every added path, so each call resets all states to a
// fresh BatchFile's. Recreates one row per file in the same order.
void BatchDialog::relist() {
  files_.clear();
  for (std::string& path : expand_batch_inputs(inputs_)) {
    BatchFile file;
    file.input = std::move(path);
    files_.push_back(std::move(file));
  }
  list_->clear();
  for (std::size_t i = 0; i < files_.size(); ++i) {
    list_->addTopLevelItem(new QTreeWidgetItem);
    show_file(i);
  }
  status_->setText(QStringLiteral("共 %1 个文件").arg(files_.size()));
  update_buttons();
}

// Row `index` matches files_[index]; a missing row is skipped.
void BatchDialog::show_file(std::size_t index) {
  QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(index));
  if (item == nullptr) return;
  const BatchFile& file = files_[index];
  item->setText(0, from_path(file.input));
  item->setText(1, from_utf8(progress_.state_text(index, file)));
  item->setText(2, from_utf8(file.reason));
  item->setToolTip(2, from_utf8(file.reason));
}

bool BatchDialog::start() {
  if (running_) return false;
  // The checks run in order, so with neither files nor an output folder the status asks for files
  // first.
  if (files_.empty()) {
    status_->setText(QStringLiteral("请先添加文件或文件夹"));
    return false;
  }
  if (out_dir_.empty()) {
    status_->setText(QStringLiteral("请先选择输出文件夹"));
    return false;
  }
  // finish normally joins already; this covers a worker that was not yet joined.
  if (worker_.joinable()) worker_.join();
  BatchOptions options;
  options.out_dir = out_dir_;
  options.force = force_->isChecked();
  // The batch gets the added paths, not files_, plus the output folder and force flag as they are
  // at this moment.
  batch_ = std::make_unique<BatchRewrite>(service_, inputs_, options);
  // The list as the batch planned it (a folder may have changed since).
  files_ = batch_->files();
  list_->clear();
  for (std::size_t i = 0; i < files_.size(); ++i) {
    list_->addTopLevelItem(new QTreeWidgetItem);
    show_file(i);
  }
  // A new token keeps an earlier cancel from carrying over. The worker runs with the copy taken
  // below, while cancel() and the destructor act on cancel_.
  cancel_ = CancelToken();
  running_ = true;
  progress_.start(batch_->counts());
  status_->setText(QStringLiteral("改写中：0/%1").arg(files_.size()));
  file_label_->clear();
  show_bar(file_bar_, BatchProgress::Bar());
  show_bar(overall_bar_, progress_.overall());
  update_buttons();

  // Runs on the worker thread. The progress is captured by value and applied on the GUI thread
  // through the queued call.
  batch_->set_progress_callback([this](std::size_t index, const RewriteProgress& progress) {
    QMetaObject::invokeMethod(
        this, [this, index, progress] { apply_progress(index, progress); }, Qt::QueuedConnection);
  });
  BatchRewrite* batch = batch_.get();
  CancelToken cancel = cancel_;
  // The worker holds the raw batch pointer. batch_ is reset only in finish, after the join, so the
  // pointer stays valid for the whole run.
  worker_ = std::thread([this, batch, cancel] {
    const BatchCounts counts = batch->run(
        [this](std::size_t index, const BatchFile& file, const BatchCounts& counts) {
          QMetaObject::invokeMethod(
              this, [this, index, file, counts] { apply_change(index, file, counts); }, Qt::QueuedConnection);
        },
        cancel);
    // Read on the worker after run returns, so it tells whether the batch ended by cancellation.
    // finish is the last call the worker posts.
    const bool cancelled = cancel.cancelled();
    QMetaObject::invokeMethod(
        this, [this, counts, cancelled] { finish(counts, cancelled); }, Qt::QueuedConnection);
  });
  return true;
}

void BatchDialog::cancel() {
  if (!running_) return;
  cancel_.cancel();
  status_->setText(QStringLiteral("正在取消..."));
  cancel_button_->setEnabled(false);
}

// Closing cancels a running batch but does not wait for it; finish still arrives once the worker
// stops.
void BatchDialog::reject() {
  cancel();
  QDialog::reject();
}

void BatchDialog::apply_change(std::size_t index, const BatchFile& file, const BatchCounts& counts) {
  // Updates that arrive after finish, or for an index outside the current list, are dropped.
  if (!running_ || index >= files_.size()) return;
  files_[index] = file;
  progress_.change(index, file, counts, BatchProgress::Clock::now());
  show_file(index);
  show_bar(overall_bar_, progress_.overall());
  // After a cancel the status keeps its cancelling text instead of the running count.
  if (!cancel_.cancelled()) status_->setText(from_utf8(BatchProgress::running_status(counts)));
}

void BatchDialog::apply_progress(std::size_t index, const RewriteProgress& progress) {
  // BatchProgress::report decides whether a report is taken; a refused one changes nothing on
  // screen.
  if (!running_ || index >= files_.size() || !progress_.report(index, progress)) return;
  file_label_->setText(QFileInfo(from_path(files_[index].input)).fileName());
  file_label_->setToolTip(from_path(files_[index].input));
  show_bar(file_bar_, progress_.file(index, BatchProgress::Clock::now()));
  show_file(index);
  show_bar(overall_bar_, progress_.overall());
}

void BatchDialog::finish(const BatchCounts& counts, bool cancelled) {
  // The worker posts this call as its last step, so the join returns promptly.
  if (worker_.joinable()) worker_.join();
  running_ = false;
  progress_.finish(counts);
  show_bar(overall_bar_, progress_.overall());
  file_bar_->setTextVisible(false);
  batch_.reset();
  status_->setText(from_utf8(BatchProgress::finished_status(counts, cancelled)));
  update_buttons();
  emit batch_finished();
}

void BatchDialog::update_buttons() {
  add_files_->setEnabled(!running_);
  add_folder_->setEnabled(!running_);
  out_dir_button_->setEnabled(!running_);
  force_->setEnabled(!running_);
  // Start needs a non-empty file list and an output folder, matching the checks in start().
  start_->setEnabled(!running_ && !files_.empty() && !out_dir_.empty());
  cancel_button_->setEnabled(running_);
}

}  // namespace yz
