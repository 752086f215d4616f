// The built-in language table: display names shown to the user and the API's
// language codes, 29 rows in a fixed order that the window's language lists
// (and the positions the rewrite picks from them) rely on.
#ifndef YANZHOU_TRANSLATE_LANGUAGE_TABLE_H_
#define YANZHOU_TRANSLATE_LANGUAGE_TABLE_H_

#include <string>

namespace yz {

inline constexpr int kLanguageTableRows = 29;

// The table as the text of one JSON object in GBK, one member per row in
// table order (display name -> code), with CRLF line breaks and four blanks
// of indentation.
const std::string& language_table_text();

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_LANGUAGE_TABLE_H_
