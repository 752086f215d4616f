/*
 * Colours one side's diff spans in a RichEdit box: it selects each range and sets that range's
 * text and background colours, and it clears or reads those colours the same way. Every change
 * runs inside keeping_selection. That helper saves the user's selection, scroll position and event
 * mask, turns off redraw and notifications, and restores all of them afterwards. show_diff_marks
 * maps the diff's UTF-8 byte offsets to the box's UTF-16 positions through Utf16Positions.
 */
#include "win32_view/diff_marks.h"

#include <richedit.h>

#include "window/utf16_positions.h"

namespace yz {
namespace {

void colour_range(HWND box, long from, long to, COLORREF text, COLORREF background) {
  CHARRANGE range = {from, to};
  SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR | CFM_BACKCOLOR;
  format.crTextColor = text;
  format.crBackColor = background;
  SendMessageW(box, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// Runs `change` with the box's selection, scroll position and change
// notifications kept as they were: marking is not an edit.
template <typename Change>
void keeping_selection(HWND box, Change change) {
  CHARRANGE selection;
  SendMessageW(box, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  POINT scroll;
  SendMessageW(box, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
  // Setting the mask to 0 returns the old mask, which is restored at the end; in between,
  // colouring sends no change notifications to the parent.
  const LRESULT events = SendMessageW(box, EM_SETEVENTMASK, 0, 0);
  // Redraw stays off while each span is selected and coloured, so the intermediate selections are
  // never painted.
  SendMessageW(box, WM_SETREDRAW, FALSE, 0);
  change();
  SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  SendMessageW(box, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
  SendMessageW(box, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(box, nullptr, TRUE);
  SendMessageW(box, EM_SETEVENTMASK, 0, events);
}

}  // namespace

// Strong enough to tell from white at a glance, light enough that the text
// on it stays easy to read; the text itself darkened in the same hue.
COLORREF diff_mark_background(DiffSide side) {
  return side == DiffSide::kResult ? RGB(150, 226, 150) : RGB(255, 178, 178);
}

COLORREF diff_mark_text_colour(DiffSide side) { return side == DiffSide::kResult ? RGB(0, 80, 0) : RGB(140, 0, 0); }

void show_diff_marks(HWND box, std::string_view text, const TextDiff& diff, DiffSide side) {
  // The article side marks deleted spans and the result side marks changed spans; spans of any
  // other kind keep their colour.
  const DiffKind marked = side == DiffSide::kResult ? DiffKind::kChanged : DiffKind::kDeleted;
  keeping_selection(box, [&] {
    // The positions are built once for the whole text and reused for every span.
    Utf16Positions positions(text);
    for (const DiffSpan& span : diff.spans) {
      // A span reaching past the end of text cannot belong to this text, so it is skipped.
      if (span.kind != marked || span.offset + span.length > text.size()) continue;
      const long from = positions.at(span.offset);
      const long to = positions.at(span.offset + span.length);
      colour_range(box, from, to, diff_mark_text_colour(side), diff_mark_background(side));
    }
  });
}

void clear_diff_marks(HWND box) {
  keeping_selection(box, [&] {
    // The range {0, -1} selects the whole text.
    CHARRANGE all = {0, -1};
    SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR | CFM_BACKCOLOR;
    // The auto colour flags return the text and background to the system's window colours.
    format.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
    SendMessageW(box, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  });
}

COLORREF diff_mark_colour_at(HWND box, long position) {
  COLORREF colour = 0;
  keeping_selection(box, [&] {
    CHARRANGE one = {position, position + 1};
    SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    SendMessageW(box, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    // An auto colour is reported as the system's window text colour, so callers always get a real
    // COLORREF to compare.
    colour = (format.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : format.crTextColor;
  });
  return colour;
}

}  // namespace yz
