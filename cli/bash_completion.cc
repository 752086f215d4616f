// The bash completion of `yanzhou`, written from the command table.
#include <string>
#include <string_view>

#include "cli/command_table.h"
#include "cli/reference_docs.h"

namespace yz {
namespace {

// The option names (long and short) that belong to any of `commands`,
// blank-separated.
std::string options_of(CommandSet commands) {
  // Each option is listed once if its command bits overlap any of `commands`, the short name right
  // after the long one; no overlap at all gives an empty string.
  std::string names;
  for (const OptionInfo& option : option_table()) {
    if ((option.commands & commands) == 0) continue;
    names += (names.empty() ? "" : " ") + std::string(option.name);
    if (!option.short_name.empty()) names += " " + std::string(option.short_name);
  }
  return names;
}

// The names of the options that take a value of `kind`, as a case pattern.
std::string pattern_of(ValueKind kind) {
  // Joined with "|" so the result can stand as one bash case pattern, such as "--a|--b"; a kind
  // that no option has gives an empty string.
  std::string pattern;
  for (const OptionInfo& option : option_table()) {
    if (option.kind == kind) pattern += (pattern.empty() ? "" : "|") + std::string(option.name);
  }
  return pattern;
}

std::string value_option_pattern() {
  std::string pattern;
  // Kinds with no options are passed over, so no empty alternative or "||" enters the pattern.
  for (ValueKind kind : {ValueKind::kText, ValueKind::kFile, ValueKind::kFolder, ValueKind::kChoice}) {
    const std::string more = pattern_of(kind);
    if (!more.empty()) pattern += (pattern.empty() ? "" : "|") + more;
  }
  return pattern;
}

}  // namespace

std::string bash_completion_script() {
  std::string script =
      "# bash completion of yanzhou, made from its command table (cli/command_table.cc) at build time.\n"
      "_yanzhou() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
      "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  # \"--tier=pr\" arrives as \"--tier\" \"=\" \"pr\": the option is the word before \"=\".\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\n"
      "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
      "    prev=${COMP_WORDS[COMP_CWORD-2]}\n"
      "  fi\n"
      "  COMPREPLY=()\n"
      "  case $prev in\n";
  // Each choice option gets its own branch, since each one offers its own list of words after it.
  for (const OptionInfo& option : option_table()) {
    if (option.kind == ValueKind::kChoice) {
      script += "    " + std::string(option.name) + ") COMPREPLY=($(compgen -W \"" + std::string(option.choices) +
                "\" -- \"$cur\")); return ;;\n";
    }
  }
  script += "    " + pattern_of(ValueKind::kFolder) +
            ") compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  script += "    " + pattern_of(ValueKind::kFile) +
            ") compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  // After a free-text option the function returns with an empty reply, so nothing is offered for
  // its value.
  script += "    " + pattern_of(ValueKind::kText) + ") return ;;\n";
  // In the generated loop, `((i++))` passes over the value word, and `((i += 2))` passes over both
  // "=" and the value; the first two plain words found become command and sub.
  script +=
      "  esac\n"
      "  # The command word and the word after it, passing over options and their values.\n"
      "  local command= sub= i\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      " +
      value_option_pattern() +
      ")\n"
      "        if [[ ${COMP_WORDS[i+1]} == = ]]; then ((i += 2)); else ((i++)); fi ;;\n"
      "      -*|=) ;;\n"
      "      *) if [[ -z $command ]]; then command=${COMP_WORDS[i]}; elif [[ -z $sub ]]; then sub=${COMP_WORDS[i]}; fi "
      ";;\n"
      "    esac\n"
      "  done\n"
      "  local options= words=\n"
      "  case $command in\n";
  std::string command_words;
  // Commands with an empty name are left out, so these are the words offered before any command is
  // typed.
  for (const CommandInfo& command : command_table()) {
    if (!command.name.empty()) command_words += (command_words.empty() ? "" : " ") + std::string(command.name);
  }
  for (const CommandInfo& command : command_table()) {
    // The subcommands' bits are removed: with bits {A, B} and a subcommand on B, `alone` keeps
    // only A, so B's options show only after B's word.
    CommandSet alone = command.commands;
    std::string subwords;
    std::string by_subword;
    for (const SubcommandInfo& sub : command.subcommands) {
      alone &= ~command_bit(sub.command);
      subwords += (subwords.empty() ? "" : " ") + std::string(sub.name);
      by_subword +=
          "        " + std::string(sub.name) + ") options=\"" + options_of(command_bit(sub.command)) + "\" ;;\n";
    }
    // An empty command name becomes '', the bash pattern for an empty $command, meaning no command
    // word seen yet.
    script += "    " + (command.name.empty() ? std::string("''") : std::string(command.name)) + ")\n";
    if (by_subword.empty()) {
      script += "      options=\"" + options_of(alone) + "\"\n";
    } else {
      // Before any subcommand word is typed, the default branch offers the subcommand names next
      // to the command's own options.
      script += "      case $sub in\n" + by_subword + "        *) options=\"" + options_of(alone) +
                "\"; [[ -z $sub ]] && words=\"" + subwords + "\" ;;\n      esac\n";
    }
    if (command.name.empty()) script += "      words=\"" + command_words + "\"\n";
    // "files" is a marker that the final test reads as a request for file-name completion. It is
    // written after the subcommand case, so for these commands it replaces any subcommand names
    // set there.
    if ((command.commands & kRewriteCommands) != 0) script += "      words=files\n";
    script += "      ;;\n";
  }
  // A word starting with "-" always completes from the options; otherwise file names, then the
  // word list, are tried in that order.
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  elif [[ $words == files ]]; then\n"
      "    compopt -o filenames 2>/dev/null\n"
      "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "  elif [[ -n $words ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "complete -F _yanzhou yanzhou\n";
  return script;
}

}  // namespace yz
