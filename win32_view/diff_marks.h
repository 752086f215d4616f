// The "对比" marks in the RichEdit boxes of the Win32 view: in the article
// box what the rewrite removed or replaced (a TextDiff's deleted spans), in
// the result box what it wrote anew (the changed spans), each in a colour of
// its own that reads well on white. GUI thread only.
#ifndef YANZHOU_WIN32_VIEW_DIFF_MARKS_H_
#define YANZHOU_WIN32_VIEW_DIFF_MARKS_H_

#include <windows.h>

#include <string_view>

#include "rewrite/text_diff.h"

namespace yz {

// Which box: the article (its removed text is marked) or the result (its
// new text).
enum class DiffSide { kArticle, kResult };

COLORREF diff_mark_background(DiffSide side);
COLORREF diff_mark_text_colour(DiffSide side);

// Marks the diff's spans of that side in the box. `text` is the UTF-8 text
// (with "\n" line breaks) the diff was made of, which the box holds.
void show_diff_marks(HWND box, std::string_view text, const TextDiff& diff, DiffSide side);

// The box's whole text back to black on white.
void clear_diff_marks(HWND box);

// The text colour of the character at a position (UTF-16 units, a line
// break one unit).
COLORREF diff_mark_colour_at(HWND box, long position);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_DIFF_MARKS_H_
