// The commands and options of `yanzhou`, in one table: the parser takes
// from it what it accepts and where; --help, the manual page and the shell
// completion take from it what they show. A new option is one row here (and
// its handling in command_line.cc); every text about it follows.
//
// The tables are constant data: safe to read from any thread.
#ifndef YANZHOU_CLI_COMMAND_TABLE_H_
#define YANZHOU_CLI_COMMAND_TABLE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace yz {

enum class Command {
  kWindow,
  kRewrite,
  kRewriteBatch,
  kHelp,
  kVersion,
  kHistoryList,
  kHistoryShow,
  kHistoryDelete,
  kQuota,
  kServe,
  kCredentials
};

// A set of commands, one bit each.
using CommandSet = std::uint32_t;
constexpr CommandSet command_bit(Command command) { return CommandSet{1} << static_cast<unsigned>(command); }
inline constexpr CommandSet kRewriteCommands = command_bit(Command::kRewrite) | command_bit(Command::kRewriteBatch);
inline constexpr CommandSet kHistoryCommands =
    command_bit(Command::kHistoryList) | command_bit(Command::kHistoryShow) | command_bit(Command::kHistoryDelete);
inline constexpr CommandSet kAllCommands = ~CommandSet{0};

// Every option, in the order of the option table.
enum class OptionId {
  kConfigDir,
  kTranslateUrl,
  kServiceBaseUrl,
  kSiteAddress,
  kTier,
  kQps,
  kMaxChars,
  kRequestTimeout,
  kMaxTries,
  kEngine,
  kFallback,
  kScreenshot,
  kProtect,
  kProtectFile,
  kStrength,
  kRoute,
  kFormat,
  kStats,
  kJson,
  kDiff,
  kOutDir,
  kForce,
  kSearch,
  kLimit,
  kListen,
  kToken,
  kQueue,
  kReadDeadline,
  kMaxConnections,
  kMaxClientConnections,
  kHelp,
  kVersion,
};

// What an option's value is, for the help and the completion.
enum class ValueKind {
  kNone,    // a flag: no value
  kText,    // free text (a URL, a number, terms, an address)
  kFile,    // a file name
  kFolder,  // a folder name
  kChoice,  // one of OptionInfo::choices
};

struct OptionInfo {
  OptionId id;
  std::string_view name;        // "--config-dir"
  std::string_view short_name;  // "-h", or "" for none
  std::string_view value;       // the value's name in the help ("文件夹"); "" for a flag
  ValueKind kind;
  std::string_view choices;  // kChoice: the accepted values, separated by blanks
  std::string_view env;      // the environment variable that stands in for it; "" none
  // The commands it belongs to: it is shown in their help, completed after
  // them, and (unless `everywhere`) refused with any other command.
  CommandSet commands;
  // A setting of the run: accepted with every command (ignored where it
  // does not matter), as its environment variable is.
  bool everywhere;
  std::string_view help;  // what it does, in Chinese, one paragraph
};

// The option table, in OptionId order.
std::span<const OptionInfo> option_table();
const OptionInfo& option_info(OptionId id);
// The option named `name` ("--tier" or "-h"); nullptr when there is none.
const OptionInfo* find_option(std::string_view name);

// A word that follows a command word ("history show").
struct SubcommandInfo {
  std::string_view name;
  Command command;
};

// One command word (the window has none) and what it covers.
struct CommandInfo {
  std::string_view name;         // "rewrite"; "" for the window
  CommandSet commands;           // the Command values of this word
  std::string_view synopsis;     // forms after "yanzhou ", one a line
  std::string_view summary;      // one line, in Chinese
  std::string_view description;  // paragraphs separated by "\n", in Chinese
  // The words that may follow it; the command word alone is the one of
  // `commands` none of them names.
  std::span<const SubcommandInfo> subcommands;
};

std::span<const CommandInfo> command_table();
// The command word `name`; nullptr when there is none ("" is the window).
const CommandInfo* find_command(std::string_view name);
// The command word that covers `command` (the window's for kHelp/kVersion).
const CommandInfo& command_info(Command command);
// Where an option may be used, for a message: "rewrite、history show".
std::string command_names(CommandSet commands);

// An exit status of the program, for the help and the manual page.
struct ExitStatusInfo {
  int code;
  std::string_view meaning;  // in Chinese
};
std::span<const ExitStatusInfo> exit_status_table();

}  // namespace yz

#endif  // YANZHOU_CLI_COMMAND_TABLE_H_
