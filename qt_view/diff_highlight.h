// Shows what a rewrite changed inside the result box: the changed spans of a
// TextDiff as extra selections with a background colour (the "对比" view).
// Other extra selections of the editor are left as they are. GUI thread only.
#ifndef YANZHOU_QT_VIEW_DIFF_HIGHLIGHT_H_
#define YANZHOU_QT_VIEW_DIFF_HIGHLIGHT_H_

#include <string_view>

#include <QColor>

#include "rewrite/text_diff.h"

class QPlainTextEdit;

namespace yz {

// The background of changed text.
QColor diff_highlight_colour();

// Marks diff's kChanged spans, replacing the marks set before. `result` is
// the UTF-8 text the diff was made of; false, with the old marks removed and
// none set, when the editor does not hold exactly that text (it was edited
// since) or it is not valid UTF-8.
bool show_diff_highlight(QPlainTextEdit& editor, std::string_view result, const TextDiff& diff);

// Removes the marks show_diff_highlight set.
void clear_diff_highlight(QPlainTextEdit& editor);

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_DIFF_HIGHLIGHT_H_
