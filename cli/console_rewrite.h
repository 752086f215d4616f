// The `rewrite` command: the window's rewrite without a window. The same
// handlers run on a WindowModel with console services: message boxes become
// lines on standard error, and the network work runs inline.
#ifndef YANZHOU_CLI_CONSOLE_REWRITE_H_
#define YANZHOU_CLI_CONSOLE_REWRITE_H_

#include <iosfwd>

#include "cli/command_line.h"

namespace yz {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRewriteFailed = 1;
inline constexpr int kExitUsage = 2;
// Stopped by Ctrl-C (or SIGTERM): 128 + SIGINT, as shells report it.
inline constexpr int kExitInterrupted = 130;

// Reads the article (settings' input file, or `in`; see article_input.h for
// the encodings taken), loads the credentials as the window does, runs both
// passes, and writes the result (UTF-8, "\n") to `out` and the count text as
// the last line of `err`. Returns kExitSuccess; kExitRewriteFailed (the
// error lines on `err`; also when `out` fails); or kExitUsage with a
// one-line message for input that cannot be read or taken (unreadable,
// binary, in no accepted encoding, longer than kMaxArticleCharacters).
int run_console_rewrite(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err);

// The same on the process's own descriptors: standard input read directly
// (so that a folder or a closed descriptor is a read failure), the result
// written to standard output, which is then closed; a failed write or close
// gives kExitRewriteFailed and one line on standard error.
int run_console_rewrite_on_standard_streams(const CommandLine& line);

}  // namespace yz

#endif  // YANZHOU_CLI_CONSOLE_REWRITE_H_
