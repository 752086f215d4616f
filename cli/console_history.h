// The `history` and `quota` commands: the stored rewrites and this month's
// billed characters on the console, as text or as JSON (UTF-8).
#ifndef YANZHOU_CLI_CONSOLE_HISTORY_H_
#define YANZHOU_CLI_CONSOLE_HISTORY_H_

#include <ctime>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "translate/utf8_json.h"

namespace yz {

struct HistoryEntry;

// A failed command: an unusable history file, no such entry, no AppID.
// Usage errors exit with 2 as everywhere else.
inline constexpr int kExitCommandFailed = 1;

// One entry as a JSON object; the article and result only when with_texts.
std::string history_entry_json(const HistoryEntry& entry, bool with_texts);

// Runs kHistoryList, kHistoryShow or kHistoryDelete on the history of the
// settings' configuration folder. A missing history file lists nothing and
// is not created. Returns 0, kExitCommandFailed (a line on `err`).
int run_history_command(const CommandLine& line, std::ostream& out, std::ostream& err);

// Runs kQuota for the AppID of the credentials file (the key is never read
// out) and the month of `now` in local time. Returns 0 or
// kExitCommandFailed.
int run_quota_command(const CommandLine& line, std::time_t now, std::ostream& out, std::ostream& err);

}  // namespace yz

#endif  // YANZHOU_CLI_CONSOLE_HISTORY_H_
