// The command line: what a run of `yanzhou` does (its command and options),
// parsed from the arguments over the environment into one CommandLine that
// holds the run's Settings, and the texts of --help and --version. What is
// accepted, and where, comes from the table of command_table.h.
//
// A bad command line is a value (ok false and a one-line message in
// Chinese), never an exception.
#ifndef YANZHOU_CLI_COMMAND_LINE_H_
#define YANZHOU_CLI_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.h"
#include "core/settings.h"

namespace yz {

// `serve`: where to listen, the token every rewrite must carry, how many
// rewrites may wait, how long a client may take to send a request, and how
// many connections it and all clients may hold.
struct ServeOptions {
  std::string listen = "127.0.0.1:8787";  // checked when the server starts
  std::optional<std::string> token;
  std::size_t queue_limit = 64;
  int read_deadline_seconds = 10;
  std::size_t max_connections = 512;
  std::size_t max_client_connections = 128;
};

struct CommandLine {
  Command command = Command::kWindow;
  // kHelp: the command word whose help is asked for ("rewrite"); "" for
  // the help of the whole program.
  std::string help_topic;
  Settings settings;
  // `rewrite`: the article file; not given (or "-"): standard input.
  std::optional<std::string> input_file;
  // `rewrite FILE... --out-dir DIR [--force]` (kRewriteBatch): the files and
  // folders, the folder the results go to, and whether existing results are
  // rewritten rather than skipped.
  std::vector<std::string> batch_inputs;
  std::string out_dir;
  bool force = false;
  // `--screenshot FILE`: render the started window to FILE and exit.
  std::optional<std::string> screenshot_file;
  // The window: Qt's own options (-qwindowgeometry 1400x1000, -platform
  // offscreen, ...), each with its value, in the order given; handed to the
  // toolkit untouched.
  std::vector<std::string> toolkit_arguments;
  // `rewrite --stats`: a line of statistics on standard error.
  bool stats = false;
  // `history`: --search TEXT and --limit N; `history show|delete ID`: the id.
  std::optional<std::string> history_search;
  int history_limit = 20;
  std::int64_t history_id = 0;
  // `history`, `history show`, `quota`, `rewrite`: --json.
  bool json = false;
  // `rewrite`: terms kept as they are (--protect, --protect-file), the
  // route or strength, the article's format, and the diff on the console.
  std::vector<std::string> protect;
  std::optional<std::vector<std::string>> route;
  std::optional<int> strength;
  std::optional<std::string> format;  // "text", "html", "markdown"
  bool diff = false;
  ServeOptions serve;
};

struct CommandLineResult {
  bool ok = false;
  std::string error;  // one line, UTF-8, when !ok
  CommandLine line;
};

// args excludes the program name. program_dir is the folder of the running
// executable; it is the default configuration folder when it is writable
// and not a folder of installed programs (/usr/..., /bin, /sbin), which
// root could write but no user setting belongs in. An empty environment
// value counts as unset.
CommandLineResult parse_command_line(const std::vector<std::string>& args, const EnvironmentLookup& env,
                                     const std::string& program_dir);

// The text of --help (UTF-8, ends in a line break): for `command` (a word
// of the command table, "rewrite") its forms and options, for "" the whole
// program's; an unknown word gives the whole program's.
std::string usage_text(std::string_view command = {});
// The text of --version (UTF-8, ends in a line break).
std::string version_text();

}  // namespace yz

#endif  // YANZHOU_CLI_COMMAND_LINE_H_
