// Line breaks at the edges: the window's edit boxes and the count rule use
// "\r\n"; files, the console and toolkits use whatever they were given or
// "\n". Pure functions that never fail; any byte encoding whose line break
// bytes are ASCII (UTF-8, GBK) works.
#ifndef YANZHOU_TEXT_LINE_BREAKS_H_
#define YANZHOU_TEXT_LINE_BREAKS_H_

#include <string>
#include <string_view>

namespace yz {

// Every "\r\n", lone "\r" and lone "\n" becomes "\r\n".
std::string to_crlf(std::string_view text);
// Every "\r\n" and lone "\r" becomes "\n".
std::string to_lf(std::string_view text);

}  // namespace yz

#endif  // YANZHOU_TEXT_LINE_BREAKS_H_
