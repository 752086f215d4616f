// The line a history list shows for an entry: the first line of the
// article's words. For an HTML or Markdown article that is the first line of
// its first block of text, without tags or markers, so a page that begins
// with front matter ("---"), a doctype or a heading's "#" shows its words.
//
// The history does not keep an article's format, so it is told from the
// text: one that begins with "<" is read as HTML, one whose first line
// begins like Markdown markup ("---", "#", ">", "```", a list or table mark)
// as Markdown; anything else, and anything that does not parse, as plain
// text (HistoryEntry::first_line). Pure; UTF-8.
#ifndef YANZHOU_WINDOW_HISTORY_TITLE_H_
#define YANZHOU_WINDOW_HISTORY_TITLE_H_

#include <string>
#include <string_view>

namespace yz {

std::string history_title(std::string_view article);

}  // namespace yz

#endif  // YANZHOU_WINDOW_HISTORY_TITLE_H_
