// The 锁定词 pieces of the application: the stored list, its dialog, and the
// diff marks in the result box.
#include <sys/stat.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/protected_terms_file.h"
#include "qt_view/dialog_hook.h"
#include "qt_view/diff_highlight.h"
#include "qt_view/protected_terms_dialog.h"
#include "tests/support/app_fixtures.h"

namespace yz {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Covers the 锁定词 list file, ProtectedTermsDialog and the diff highlight in a QPlainTextEdit.
// Saving trims terms, drops blank and repeated ones and splits a term containing a newline, while
// loading also copes with CR LF, a byte-order mark and blank lines. Dialog tests run through
// exec_modal with a hook that finds the widgets by the dialog's name constants, edits them and
// presses a button. Diff tests build a character diff, show it in an editor that already holds
// another selection, and pick out their own marks by diff_highlight_colour().
TEST(ProtectedTermsFileTest, SavesCleanLinesOwnerOnlyAndLoadsThemBack) {
  test::TempDir dir;
  EXPECT_THAT(load_protected_terms(dir.path()), IsEmpty());  // no file yet
  // " 砚舟 " is trimmed, "" dropped, the second 砚舟 dropped as a repeat and "两行\n词" split in two; the
  // file holds one term per line, each ending in a newline.
  ASSERT_TRUE(save_protected_terms(dir.path(), {" 砚舟 ", "iPhone 15", "", "砚舟", "两行\n词"}));
  EXPECT_EQ(test::read_file(protected_terms_path(dir.path())), "砚舟\niPhone 15\n两行\n词\n");
  struct stat info {};
  ASSERT_EQ(::stat(protected_terms_path(dir.path()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THAT(load_protected_terms(dir.path()), ElementsAre("砚舟", "iPhone 15", "两行", "词"));

  // A file written by hand: CR LF, a byte-order mark, blanks.
  test::write_file(protected_terms_path(dir.path()), "\xEF\xBB\xBF 甲 \r\n\r\n乙\r\n");
  EXPECT_THAT(load_protected_terms(dir.path()), ElementsAre("甲", "乙"));

  // An empty list still writes the file, leaving it empty.
  ASSERT_TRUE(save_protected_terms(dir.path(), {}));
  EXPECT_EQ(test::read_file(protected_terms_path(dir.path())), "");
}

TEST(ProtectedTermsFileTest, AReadOnlyListIsNotReplaced) {
  test::TempDir dir;
  ASSERT_TRUE(save_protected_terms(dir.path(), {"旧词"}));
  // 0444 makes the list read-only, so the save must fail and the old term must remain.
  ASSERT_EQ(::chmod(protected_terms_path(dir.path()).c_str(), 0444), 0);
  EXPECT_FALSE(save_protected_terms(dir.path(), {"新词"}));
  EXPECT_THAT(load_protected_terms(dir.path()), ElementsAre("旧词"));
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
  // Saving into a folder that does not exist fails.
  EXPECT_FALSE(save_protected_terms(dir.path() / "missing", {"词"}));
}

class ProtectedTermsDialogTest : public ::testing::Test {
 protected:
  // Clears the hook so it cannot answer a dialog in a later test.
  void TearDown() override { set_modal_dialog_hook(nullptr); }
};

TEST_F(ProtectedTermsDialogTest, EditsTheListAndTheSwitch) {
  ProtectedTermsDialog dialog({"砚舟", "iPhone 15"}, true);
  set_modal_dialog_hook([](QDialog& shown) {
    auto* input = shown.findChild<QPlainTextEdit*>(ProtectedTermsDialog::kTermsInput);
    auto* automatic = shown.findChild<QCheckBox*>(ProtectedTermsDialog::kAutoProtect);
    ASSERT_TRUE(input && automatic);
    // The starting terms appear one per line, each ending in a newline, with the switch on.
    EXPECT_EQ(input->toPlainText(), QString::fromUtf8("砚舟\niPhone 15\n"));
    EXPECT_TRUE(automatic->isChecked());
    // Spaces, a blank line and a repeated term are typed in; terms() later returns them trimmed
    // and unique, in their first order, and the click turns the switch off.
    input->setPlainText(QString::fromUtf8("砚舟\n  新词 \n\n砚舟\nWi-Fi 6"));
    automatic->click();
    shown.findChild<QDialogButtonBox*>(ProtectedTermsDialog::kButtons)->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(exec_modal(dialog), QDialog::Accepted);
  EXPECT_THAT(dialog.terms(), ElementsAre("砚舟", "新词", "Wi-Fi 6"));
  EXPECT_FALSE(dialog.auto_protect());
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("锁定词"));
}

TEST_F(ProtectedTermsDialogTest, CancelIsRejected) {
  ProtectedTermsDialog dialog({}, false);
  set_modal_dialog_hook([](QDialog& shown) {
    // Edits then Cancel: the result is Rejected and the switch keeps the value passed in.
    shown.findChild<QPlainTextEdit*>(ProtectedTermsDialog::kTermsInput)->setPlainText("x");
    shown.findChild<QDialogButtonBox*>(ProtectedTermsDialog::kButtons)->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(exec_modal(dialog), QDialog::Rejected);
  EXPECT_FALSE(dialog.auto_protect());
}

// Keeps only selections with the highlight colour, so other selections in the editor are ignored.
std::vector<QString> marked_texts(const QPlainTextEdit& editor) {
  std::vector<QString> out;
  for (const QTextEdit::ExtraSelection& s : editor.extraSelections()) {
    if (s.format.background().color() == diff_highlight_colour()) out.push_back(s.cursor.selectedText());
  }
  return out;
}

TEST(DiffHighlightTest, MarksChangedSpansAndClearsOnlyItsOwn) {
  // A character outside the basic plane takes two UTF-16 units: positions
  // after it must still land on the right characters.
  const std::string article = "我们喜欢😀这篇文章\n第二行不变";
  const std::string result = "咱们喜欢😀这篇文稿\n第二行不变";
  DiffOptions options;
  options.granularity = DiffGranularity::kCharacter;
  // Character granularity, so the single changed characters 咱 and 稿 get their own marks.
  TextDiff diff = diff_texts(article, result, options);

  QPlainTextEdit editor;
  editor.setPlainText(QString::fromUtf8(result.c_str()));
  // A yellow selection from elsewhere that the highlight must leave in place.
  QTextEdit::ExtraSelection someone_elses;
  someone_elses.cursor = QTextCursor(editor.document());
  someone_elses.format.setBackground(Qt::yellow);
  editor.setExtraSelections({someone_elses});

  ASSERT_TRUE(show_diff_highlight(editor, result, diff));
  EXPECT_THAT(marked_texts(editor), ElementsAre(QString::fromUtf8("咱"), QString::fromUtf8("稿")));
  // Three selections: the yellow one plus the two marks.
  EXPECT_EQ(editor.extraSelections().size(), 3);

  // Showing again replaces the marks rather than adding to them.
  ASSERT_TRUE(show_diff_highlight(editor, result, diff));
  EXPECT_EQ(editor.extraSelections().size(), 3);

  clear_diff_highlight(editor);
  EXPECT_THAT(marked_texts(editor), IsEmpty());
  // Clearing removes only the highlight's marks; the yellow selection is still there.
  ASSERT_EQ(editor.extraSelections().size(), 1);
  EXPECT_EQ(editor.extraSelections()[0].format.background().color(), QColor(Qt::yellow));
}

TEST(DiffHighlightTest, AnEditedBoxIsNotMarked) {
  const std::string article = "我们喜欢";
  const std::string result = "咱们喜欢";
  TextDiff diff = diff_texts(article, result);
  QPlainTextEdit editor;
  editor.setPlainText(QString::fromUtf8(result.c_str()));
  ASSERT_TRUE(show_diff_highlight(editor, result, diff));
  // The box no longer holds the result text, so showing is refused and no marks remain.
  editor.setPlainText(QString::fromUtf8("咱们喜欢，改过了"));
  EXPECT_FALSE(show_diff_highlight(editor, result, diff));
  EXPECT_THAT(marked_texts(editor), IsEmpty());
}

}  // namespace
}  // namespace yz
