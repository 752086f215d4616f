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
// The person asked before a rewrite past the month's free allowance said
// no: nothing was sent.
inline constexpr int kExitDeclined = 1;
// Stopped by Ctrl-C (or SIGTERM): 128 + SIGINT, as shells report it.
inline constexpr int kExitInterrupted = 130;

// Reads the article (settings' input file, or `in`; see article_input.h for
// the encodings taken), loads the credentials as the window does, runs both
// passes, and writes the result (UTF-8, "\n") to `out` and the count text as
// the last line of `err`. Returns kExitSuccess; kExitRewriteFailed (the
// error lines on `err`; also when `out` fails); or kExitUsage with a
// one-line message for input that cannot be read or taken (unreadable,
// binary, in no accepted encoding, longer than kMaxArticleCharacters).
// A rewrite past the month's free allowance is not asked about here (no
// terminal): one line on `err` says that it goes on and why.
int run_console_rewrite(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err);

// The same on the process's own descriptors: standard input read directly
// (so that a folder or a closed descriptor is a read failure), the result
// written to standard output, which is then closed; a failed write or close
// gives kExitRewriteFailed and one line on standard error. Before a rewrite
// past the month's free allowance of an article read from a file, with
// standard input and error on a terminal, the person there is asked; any
// answer but yes gives kExitDeclined. Elsewhere the rewrite goes on, as
// above.
int run_console_rewrite_on_standard_streams(const CommandLine& line);

}  // namespace yz

#endif  // YANZHOU_CLI_CONSOLE_REWRITE_H_
