// The "批量" dialog offscreen: files and folders added through hooked
// choosers, a run to the end with each file's state in the list, and a
// cancelled run resumed.
#include "qt_view/batch_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/core/batch_test_support.h"

namespace yz {
namespace {

namespace fs = std::filesystem;
using test::numbered_article;
using test::swapped;

// Drives BatchDialog against a test account's service: SetUp writes four numbered .txt articles
// and a skip.doc into in/ and one 9.md into other/, and fill() replaces the file and folder
// choosers with callbacks so the add and output buttons work without a real file dialog. Tests
// find widgets by object name, start a run with the Start button or start(), wait on
// batch_finished, then read each row's state column, the status label, both progress bars and the
// files left in out/. The choosers must be set before their buttons are clicked, and each
// QSignalSpy must exist before the run it watches begins.
QString list_text(QTreeWidget& list, int row, int column) { return list.topLevelItem(row)->text(column); }

class BatchDialogTest : public ::testing::Test {
 protected:
  // The four .txt files become list rows 0 to 3; skip.doc is never listed, since the full list
  // later holds exactly five rows: four from in_ plus 9.md.
  void SetUp() override {
    in_ = account_.folder("in");
    other_ = account_.folder("other");
    out_ = account_.folder("out");
    for (int n = 0; n < 4; ++n) test::write_file(in_ / (std::to_string(n) + ".txt"), numbered_article(n));
    test::write_file(other_ / "9.md", numbered_article(9));
    test::write_file(in_ / "skip.doc", "not an article");
  }

  // Looks a widget up by its object name, and puts the name in the failure message when nothing is
  // found.
  template <typename T>
  T& child(BatchDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
  }

  // Adds the folder `in_` and the file other/9.md and picks `out_`, through
  // the choosers as a person would.
  void fill(BatchDialog& dialog) {
    // Ignores the parent and returns exactly one path, so the add-files button adds one row.
    dialog.set_files_chooser(
        [this](QWidget*) { return QStringList{QString::fromStdString((other_ / "9.md").string())}; });
    // Records every title it is asked with, so a test can count how many folder questions were
    // asked; a title containing 输出 gets out_, and any other title gets in_.
    dialog.set_folder_chooser([this](QWidget*, const QString& title) {
      titles_.push_back(title);
      return QString::fromStdString((title.contains(QStringLiteral("输出")) ? out_ : in_).string());
    });
    child<QPushButton>(dialog, "batchAddFolder").click();
    child<QPushButton>(dialog, "batchAddFiles").click();
    // Having files is not enough: Start stays disabled until an output folder is chosen, which is
    // why these two checks sit on either side of the output-folder click.
    EXPECT_FALSE(child<QPushButton>(dialog, "batchStart").isEnabled());
    child<QPushButton>(dialog, "batchOutDir").click();
    EXPECT_TRUE(child<QPushButton>(dialog, "batchStart").isEnabled());
  }

  test::BatchAccount account_;
  fs::path in_, other_, out_;
  // Titles passed to the folder chooser, in call order.
  std::vector<QString> titles_;
};

TEST_F(BatchDialogTest, RunsEveryFileAndShowsEachState) {
  // A result already in out/ with this name makes row 1 end as 跳过, and its content stays "kept"
  // while force is off.
  test::write_file(out_ / "1.txt", "kept");
  BatchDialog dialog(account_.service());
  fill(dialog);
  auto& list = child<QTreeWidget>(dialog, "batchList");
  // Five rows: the four files from the folder, then the file added on its own, which lands last at
  // row 4.
  ASSERT_EQ(list.topLevelItemCount(), 5);
  EXPECT_EQ(list_text(list, 4, 0).toStdString(), (other_ / "9.md").string());
  // Every row starts in the waiting state.
  EXPECT_EQ(list_text(list, 0, 1), QStringLiteral("等待"));

  // Created before the click so the finish signal cannot be missed.
  QSignalSpy finished(&dialog, &BatchDialog::batch_finished);
  child<QPushButton>(dialog, "batchStart").click();
  // The run is already going right after the click, and adding files is locked while it runs.
  EXPECT_TRUE(dialog.running());
  EXPECT_FALSE(child<QPushButton>(dialog, "batchAddFiles").isEnabled());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(dialog.running());

  // Only row 1 is skipped, because of the 1.txt written first; that gives the status counts 4
  // done, 1 skipped, 0 failed.
  const QString expected[] = {QStringLiteral("完成"), QStringLiteral("跳过"), QStringLiteral("完成"),
                              QStringLiteral("完成"), QStringLiteral("完成")};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(list_text(list, row, 1), expected[row]) << row;
  EXPECT_EQ(child<QLabel>(dialog, "batchStatus").text(), QStringLiteral("完成 4，跳过 1，失败 0"));
  // The bar over all files is full; the file bar showed the last file that reported.
  auto& overall = child<QProgressBar>(dialog, "batchProgress");
  EXPECT_EQ(overall.value(), overall.maximum());
  EXPECT_EQ(overall.text(), QStringLiteral("5/5 个文件 · 100%"));
  const QString last_file = child<QLabel>(dialog, "batchFileLabel").text();
  EXPECT_TRUE(last_file.endsWith(QStringLiteral(".txt")) || last_file.endsWith(QStringLiteral(".md")))
      << last_file.toStdString();
  EXPECT_EQ(test::read_file(out_ / "1.txt"), "kept");
  EXPECT_EQ(test::read_file(out_ / "9.md"), swapped(numbered_article(9)));
  // out_ holds exactly the five results and no other file.
  EXPECT_EQ(test::names_in(out_), (std::vector<std::string>{"0.txt", "1.txt", "2.txt", "3.txt", "9.md"}));

  // With "覆盖已有结果" the kept result is rewritten too.
  child<QCheckBox>(dialog, "batchForce").setChecked(true);
  // The second run reuses the same list and spy; wait() returns on the next emission.
  ASSERT_TRUE(dialog.start());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(list_text(list, 1, 1), QStringLiteral("完成"));
  EXPECT_EQ(test::read_file(out_ / "1.txt"), swapped(numbered_article(1)));
  // Two titles: one for the input folder and one for the output folder, so the second run asked no
  // chooser again.
  EXPECT_EQ(titles_.size(), 2u);
}

TEST_F(BatchDialogTest, CancelStopsAndTheNextStartResumes) {
  TieredFakeApi::Limits slow = test::BatchAccount::fast_limits();
  // A 400 ms delay in the fake keeps the run going long enough to cancel it partway through.
  slow.delay = std::chrono::milliseconds(400);
  account_.fake().set_limits(slow);
  BatchDialog dialog(account_.service());
  fill(dialog);
  auto& list = child<QTreeWidget>(dialog, "batchList");
  QSignalSpy finished(&dialog, &BatchDialog::batch_finished);
  ASSERT_TRUE(dialog.start());
  // Cancelled once some file is running.
  for (int i = 0; i < 200 && list_text(list, 0, 1) == QStringLiteral("等待"); ++i) QTest::qWait(10);
  // While a file runs, its bar says how far it is and the overall bar counts it.
  auto& file_bar = child<QProgressBar>(dialog, "batchFileProgress");
  // Waits until the per-file bar shows its text, which happens once a file reports progress.
  ASSERT_TRUE(QTest::qWaitFor([&] { return file_bar.isTextVisible(); }, 10000));
  EXPECT_TRUE(file_bar.text().contains(QStringLiteral("%"))) << file_bar.text().toStdString();
  EXPECT_TRUE(child<QProgressBar>(dialog, "batchProgress").text().contains(QStringLiteral("个文件")));
  child<QPushButton>(dialog, "batchCancel").click();
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_TRUE(child<QLabel>(dialog, "batchStatus").text().startsWith(QStringLiteral("已取消")))
      << child<QLabel>(dialog, "batchStatus").text().toStdString();
  // Rows left cancelled or still waiting prove the cancel stopped the run before all five files
  // finished.
  int unfinished = 0;
  for (int row = 0; row < 5; ++row) {
    const QString state = list_text(list, row, 1);
    if (state == QStringLiteral("已取消") || state == QStringLiteral("等待")) ++unfinished;
  }
  EXPECT_GT(unfinished, 0);
  // A cancelled file must leave no partial output file behind in out_.
  for (const std::string& name : test::names_in(out_)) {
    EXPECT_EQ(name.find(".yz-partial"), std::string::npos) << name;
  }

  // Back to fast limits; either final state is accepted, since a file completed before the cancel
  // already has its result in out_.
  account_.fake().set_limits(test::BatchAccount::fast_limits());
  ASSERT_TRUE(dialog.start());
  ASSERT_TRUE(finished.wait(20000));
  for (int row = 0; row < 5; ++row) {
    const QString state = list_text(list, row, 1);
    EXPECT_TRUE(state == QStringLiteral("完成") || state == QStringLiteral("跳过")) << row;
  }
  EXPECT_EQ(test::read_file(out_ / "3.txt"), swapped(numbered_article(3)));
}

TEST_F(BatchDialogTest, StartNeedsFilesAndAnOutputFolder) {
  BatchDialog dialog(account_.service());
  // With nothing added, start() refuses and the status says to add files first.
  EXPECT_FALSE(dialog.start());
  EXPECT_EQ(child<QLabel>(dialog, "batchStatus").text(), QStringLiteral("请先添加文件或文件夹"));
  dialog.set_files_chooser([this](QWidget*) { return QStringList{QString::fromStdString((in_ / "0.txt").string())}; });
  child<QPushButton>(dialog, "batchAddFiles").click();
  // With a file but no output folder, it refuses again with a different message.
  EXPECT_FALSE(dialog.start());
  EXPECT_EQ(child<QLabel>(dialog, "batchStatus").text(), QStringLiteral("请先选择输出文件夹"));
  // Neither refused start sent any request to the fake service.
  EXPECT_TRUE(account_.fake().arrivals().empty());
}

}  // namespace
}  // namespace yz
