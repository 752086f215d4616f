// Shows what a rewrite changed, on both sides (the "对比" view): in the
// article box what the result removed or replaced (a TextDiff's deleted
// spans), in the result box what it wrote anew (the changed spans), each as
// extra selections with a colour of its own that reads well on white. Other
// extra selections of the editor are left as they are. GUI thread only.
#ifndef YANZHOU_QT_VIEW_DIFF_HIGHLIGHT_H_
#define YANZHOU_QT_VIEW_DIFF_HIGHLIGHT_H_

#include <QColor>
#include <string_view>

#include "rewrite/text_diff.h"

class QPlainTextEdit;

namespace yz {

// Which box: the article (its removed text is marked) or the result (its
// new text).
enum class DiffSide { kArticle, kResult };

// The background and the text colour of marked text on that side.
QColor diff_highlight_colour(DiffSide side = DiffSide::kResult);
QColor diff_text_colour(DiffSide side = DiffSide::kResult);

// What the colours mean, for a tooltip (UTF-8, two lines).
const char* diff_legend();

// Marks diff's spans of that side (kChanged for the result, kDeleted for the
// article), replacing the marks set before. `text` is the UTF-8 text of that
// side the diff was made of; false, with the old marks removed and none set,
// when the editor does not hold exactly that text (it was edited since) or
// it is not valid UTF-8.
bool show_diff_highlight(QPlainTextEdit& editor, std::string_view text, const TextDiff& diff,
                         DiffSide side = DiffSide::kResult);

// Removes the marks show_diff_highlight set.
void clear_diff_highlight(QPlainTextEdit& editor);

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_DIFF_HIGHLIGHT_H_
