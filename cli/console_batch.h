// The `rewrite FILE... --out-dir DIR [--force]` command: a BatchRewrite run
// from the console. Ctrl-C stops it: the running rewrites are cancelled,
// finished results stay, no result is left half written.
#ifndef YANZHOU_CLI_CONSOLE_BATCH_H_
#define YANZHOU_CLI_CONSOLE_BATCH_H_

#include <iosfwd>

#include "cli/command_line.h"

namespace yz {

// Runs the batch the command line names (Command::kRewriteBatch). Progress
// goes to `err` when `progress` is set (the console passes "standard error
// is a terminal"); at the end `err` gets "完成 N，跳过 M，失败 K" and one
// line per failed file with its reason (UTF-8). Returns kExitSuccess when
// every file was done or skipped, kExitRewriteFailed when any failed (also
// without usable keys), kExitInterrupted after Ctrl-C or SIGTERM.
int run_console_batch(const CommandLine& line, std::ostream& err, bool progress);

// The same with standard error, progress when it is a terminal.
int run_console_batch_on_standard_streams(const CommandLine& line);

}  // namespace yz

#endif  // YANZHOU_CLI_CONSOLE_BATCH_H_
