// The "历史" dialog on a real history file: the list and its search, opening
// an entry, deleting after a question, exporting into a chosen folder, and a
// disabled store.
#include "qt_view/history_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "qt_view/dialog_hook.h"
#include "tests/support/app_fixtures.h"

namespace yz {
namespace {

// Runs HistoryDialog over a real HistoryStore in a temporary folder. SetUp adds three entries 100
// apart in time: a success, a failure with no result and originality -1, and a newest one whose
// article starts with blanks; their ids are kept for later checks. Tests find widgets by object
// name, pick rows with select() and read a column's texts with column(), where column 0 is the
// time, 1 the article's first words and 2 the originality. Modal questions are answered through
// set_modal_dialog_hook, cleared in TearDown so no hook outlives its test, and export gets its
// folder from set_folder_chooser.
class HistoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test at once if the store could not be opened, with the store's own reason in the
    // message.
    ASSERT_TRUE(store_.enabled()) << store_.problem();
    older_ = add(1'700'000'000, "春节旅游攻略\n第二段", "新春出游指南", 71.5);
    failed_ = add(1'700'000'100, "失败的文章", "", -1, HistoryOutcome::kFailure);
    newest_ = add(1'700'000'200, "  \n旅游和美食的故事", "美食与旅行", 40);
  }
  void TearDown() override { set_modal_dialog_hook(nullptr); }

  std::int64_t add(std::int64_t time, std::string article, std::string result, double originality,
                   HistoryOutcome outcome = HistoryOutcome::kSuccess) {
    HistoryEntry entry;
    entry.time = time;
    entry.app_id = "20240001";
    entry.article = std::move(article);
    entry.result = std::move(result);
    entry.originality = originality;
    entry.outcome = outcome;
    // The value of add's result is the new entry's id, which the tests later use to look the entry
    // up.
    return store_.add(entry).value;
  }

  template <typename T>
  static T* child(HistoryDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Texts of one column, top row first.
  static QStringList column(QTreeWidget* list, int index) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(index);
    return texts;
  }
  // Clears first, so exactly the given rows end up selected.
  static void select(QTreeWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int row : rows) list->topLevelItem(row)->setSelected(true);
  }

  test::TempDir dir_;
  // Declared after dir_, so dir_ is built first and its folder exists when the store opens its
  // file.
  HistoryStore store_{history_file_path(dir_.path())};
  std::int64_t older_ = 0, failed_ = 0, newest_ = 0;
};

TEST_F(HistoryDialogTest, RowsAreEvenAndMarkupShowsItsFirstWords) {
  // Front matter and the heading mark are not shown, only 春天来了; the HTML row shows its text
  // without tags. Newest comes first, so the HTML entry is row 0.
  add(1'700'000'300, "---\ntitle: x\n---\n\n# 春天来了\n\n正文。", "结果", 50);
  add(1'700'000'400, "<!DOCTYPE html><html><body><p>网页的<b>第一段</b></p></body></html>", "结果", 50);
  HistoryDialog dialog(store_);
  dialog.show();
  auto* list = child<QTreeWidget>(dialog, "historyList");
  ASSERT_TRUE(list);
  EXPECT_EQ(column(list, 1).mid(0, 2), (QStringList{"网页的第一段", "春天来了"}));
  // Rows stay the same height even though the articles span several lines.
  EXPECT_TRUE(list->uniformRowHeights());
  const int height = list->visualItemRect(list->topLevelItem(0)).height();
  for (int row = 1; row < list->topLevelItemCount(); ++row) {
    EXPECT_EQ(list->visualItemRect(list->topLevelItem(row)).height(), height) << row;
  }
}

TEST_F(HistoryDialogTest, ListsNewestFirstAndSearchesAsTheUserTypes) {
  HistoryDialog dialog(store_);
  dialog.show();
  auto* list = child<QTreeWidget>(dialog, "historyList");
  auto* search = child<QLineEdit>(dialog, "historySearch");
  ASSERT_TRUE(list && search);

  // Newest first; the failure is prefixed [失败]; the newest article's leading blanks are dropped,
  // and the older one shows only its first line.
  EXPECT_EQ(column(list, 1), (QStringList{"旅游和美食的故事", "[失败] 失败的文章", "春节旅游攻略"}));
  // Originality has one decimal and a percent sign, and the failure's -1 shows as "-".
  EXPECT_EQ(column(list, 2), (QStringList{"40.0%", "-", "71.5%"}));
  EXPECT_EQ(column(list, 0)[0], QString::fromStdString(format_local_time(1'700'000'200)));

  // The list filters on each insert, and a single character is already enough to match.
  search->insert(QStringLiteral("旅"));  // one character
  EXPECT_EQ(column(list, 1), (QStringList{"旅游和美食的故事", "春节旅游攻略"}));
  search->insert(QStringLiteral("游"));  // two characters
  EXPECT_EQ(column(list, 1), (QStringList{"旅游和美食的故事", "春节旅游攻略"}));
  search->clear();
  // Text found only in an entry's result still matches that entry.
  search->insert(QStringLiteral("出游指南"));  // in a result only
  EXPECT_EQ(column(list, 1), QStringList{"春节旅游攻略"});
  search->clear();
  EXPECT_EQ(list->topLevelItemCount(), 3);
}

TEST_F(HistoryDialogTest, OpensTheChosenEntryWithItsTexts) {
  HistoryDialog dialog(store_);
  std::vector<HistoryEntry> opened;
  auto* list = child<QTreeWidget>(dialog, "historyList");
  auto* open = child<QPushButton>(dialog, "historyOpen");
  ASSERT_TRUE(list && open);
  dialog.show();

  select(list, {2});
  // Open stays disabled until an open handler is set.
  EXPECT_FALSE(open->isEnabled());  // no one to give the entry to yet
  dialog.set_open_handler([&](const HistoryEntry& entry) { opened.push_back(entry); });
  select(list, {0, 2});
  EXPECT_FALSE(open->isEnabled());  // one at a time
  select(list, {2});
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(open, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  // The handler gets the entry's id and its full texts, both lines included, and the dialog ends
  // accepted.
  EXPECT_EQ(opened[0].id, older_);
  EXPECT_EQ(opened[0].article, "春节旅游攻略\n第二段");
  EXPECT_EQ(opened[0].result, "新春出游指南");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(HistoryDialogTest, DeletesOnlyAfterTheUserAgrees) {
  HistoryDialog dialog(store_);
  auto* list = child<QTreeWidget>(dialog, "historyList");
  auto* remove = child<QPushButton>(dialog, "historyDelete");
  ASSERT_TRUE(list && remove);
  dialog.show();

  QMessageBox::StandardButton answer = QMessageBox::No;
  int asked = 0;
  // Fails if the shown dialog is not a message box, counts it, and clicks whichever answer the
  // test has set.
  set_modal_dialog_hook([&](QDialog& shown) {
    auto* box = qobject_cast<QMessageBox*>(&shown);
    ASSERT_NE(box, nullptr);
    ++asked;
    box->button(answer)->click();
  });

  select(list, {0, 1});
  QTest::mouseClick(remove, Qt::LeftButton);
  // One question covers both selected rows; answering No keeps every row and the store unchanged.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(list->topLevelItemCount(), 3);
  EXPECT_TRUE(store_.get(newest_).value.has_value());

  answer = QMessageBox::Yes;
  select(list, {0, 1});
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_EQ(asked, 2);
  // Yes removes both selected entries from the list and the store, and leaves the unselected one.
  EXPECT_EQ(column(list, 1), QStringList{"春节旅游攻略"});
  EXPECT_FALSE(store_.get(newest_).value.has_value());
  EXPECT_FALSE(store_.get(failed_).value.has_value());
  EXPECT_TRUE(store_.get(older_).value.has_value());
}

TEST_F(HistoryDialogTest, ExportsTheSelectedEntriesIntoTheChosenFolder) {
  HistoryDialog dialog(store_);
  auto* list = child<QTreeWidget>(dialog, "historyList");
  auto* exporter = child<QPushButton>(dialog, "historyExport");
  ASSERT_TRUE(list && exporter);
  dialog.show();
  test::TempDir target;
  QString answer;
  // Returns whatever answer holds when clicked, so the same callback serves both export clicks.
  dialog.set_folder_chooser([&](QWidget*) { return answer; });

  select(list, {0, 2});
  QTest::mouseClick(exporter, Qt::LeftButton);  // cancelled
  EXPECT_TRUE(std::filesystem::is_empty(target.path()));

  answer = QString::fromStdString(target.path().string());
  QTest::mouseClick(exporter, Qt::LeftButton);
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(target.path())) {
    names.push_back(file.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Two files per exported entry, an article and a result, each name starting with the entry's id
  // and a dash; after sorting, the older entry's files are expected first.
  ASSERT_EQ(names.size(), 4u);
  std::string older_prefix = std::to_string(older_) + "-";
  EXPECT_EQ(names[0].rfind(older_prefix, 0), 0u) << names[0];
  for (const std::string& name : names) {
    std::filesystem::path file = target.path() / name;
    bool older = name.rfind(older_prefix, 0) == 0;
    bool article = name.ends_with("-article.txt");
    // Texts are written as stored, including the newest article's leading blanks.
    EXPECT_EQ(test::read_file(file), older ? (article ? "春节旅游攻略\n第二段" : "新春出游指南")
                                           : (article ? "  \n旅游和美食的故事" : "美食与旅行"));
  }
  // The status counts entries, two, not files.
  EXPECT_TRUE(child<QLabel>(dialog, "historyStatus")->text().contains(QStringLiteral("已导出 2 条")));
}

TEST_F(HistoryDialogTest, DamagedFileShowsWhyAndAnEmptyList) {
  test::TempDir other;
  // 4096 bytes of 'x' do not form a readable history file.
  test::write_file(history_file_path(other.path()), std::string(4096, 'x'));
  HistoryStore damaged(history_file_path(other.path()));
  HistoryDialog dialog(damaged);
  dialog.show();
  auto* list = child<QTreeWidget>(dialog, "historyList");
  auto* status = child<QLabel>(dialog, "historyStatus");
  ASSERT_TRUE(list && status);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  // The status shows the store's problem text unchanged, the list stays empty and delete is
  // disabled.
  EXPECT_EQ(status->text().toStdString(), damaged.problem());
  EXPECT_FALSE(status->text().isEmpty());
  EXPECT_FALSE(child<QPushButton>(dialog, "historyDelete")->isEnabled());
}

}  // namespace
}  // namespace yz
