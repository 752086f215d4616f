// The `rewrite` command: the window's rewrite without a window. The same
// handlers run on a WindowModel with console services: message boxes become
// lines on standard error, and the network work runs inline.
#ifndef YANZHOU_APP_CONSOLE_REWRITE_H_
#define YANZHOU_APP_CONSOLE_REWRITE_H_

#include <iosfwd>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace yz {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRewriteFailed = 1;
inline constexpr int kExitUsage = 2;
// Stopped by Ctrl-C (or SIGTERM): 128 + SIGINT, as shells report it.
inline constexpr int kExitInterrupted = 130;

// Article bytes as the console delivers them to a GBK text with "\r\n" line
// breaks: UTF-8 (a leading byte-order mark dropped), or GBK when the bytes
// are not valid UTF-8.
std::string decode_console_article(std::string_view bytes);

// Reads the article (settings' input file, or `in`), loads the credentials as
// the window does, runs both passes, and writes the result (UTF-8, "\n") to
// `out` and the count text as the last line of `err`. Returns kExitSuccess,
// kExitRewriteFailed (the error lines on `err`) or kExitUsage (an unreadable
// file, with a one-line message).
int run_console_rewrite(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace yz

#endif  // YANZHOU_APP_CONSOLE_REWRITE_H_
