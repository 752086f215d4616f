#include "qt_view/diff_highlight.h"

#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include "core/ui_text.h"
#include "window/utf16_positions.h"

namespace yz {

namespace {

// Marks our selections so that they can be told from anyone else's.
constexpr int kDiffMarkProperty = QTextFormat::UserProperty + 0x4459;

QList<QTextEdit::ExtraSelection> others(const QPlainTextEdit& editor) {
  QList<QTextEdit::ExtraSelection> kept;
  for (const QTextEdit::ExtraSelection& selection : editor.extraSelections()) {
    if (!selection.format.hasProperty(kDiffMarkProperty)) kept.push_back(selection);
  }
  return kept;
}

}  // namespace

// Strong enough to tell from white at a glance, light enough that black
// text on it stays easy to read; the text itself darkened in the same hue.
QColor diff_highlight_colour(DiffSide side) {
  return side == DiffSide::kResult ? QColor(150, 226, 150) : QColor(255, 178, 178);
}

QColor diff_text_colour(DiffSide side) { return side == DiffSide::kResult ? QColor(0, 80, 0) : QColor(140, 0, 0); }

const char* diff_legend() { return "对比：原文中红色的是改写时去掉或换掉的文字，\n结果中绿色的是改写后新写的文字。"; }

bool show_diff_highlight(QPlainTextEdit& editor, std::string_view text, const TextDiff& diff, DiffSide side) {
  QList<QTextEdit::ExtraSelection> selections = others(editor);
  const DiffKind marked = side == DiffSide::kResult ? DiffKind::kChanged : DiffKind::kDeleted;
  bool matches = is_valid_utf8(text) &&
                 editor.toPlainText() == QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (matches) {
    Utf16Positions positions(text);
    for (const DiffSpan& span : diff.spans) {
      if (span.kind != marked || span.offset + span.length > text.size()) continue;
      QTextEdit::ExtraSelection selection;
      selection.format.setBackground(diff_highlight_colour(side));
      selection.format.setForeground(diff_text_colour(side));
      selection.format.setProperty(kDiffMarkProperty, true);
      selection.cursor = QTextCursor(editor.document());
      selection.cursor.setPosition(positions.at(span.offset));
      selection.cursor.setPosition(positions.at(span.offset + span.length), QTextCursor::KeepAnchor);
      selections.push_back(selection);
    }
  }
  editor.setExtraSelections(selections);
  return matches;
}

void clear_diff_highlight(QPlainTextEdit& editor) { editor.setExtraSelections(others(editor)); }

}  // namespace yz
