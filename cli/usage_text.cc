// The text of --help, laid out from the command table for a terminal of 80
// columns, where a Chinese character takes two.
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_table.h"
#include "cli/wide_text.h"
#include "core/version.h"

namespace yz {
namespace {

constexpr std::size_t kLineColumns = 80;
constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kStatusColumn = 7;

// A piece of text a line is not broken inside: a word of ASCII letters, or
// one wide character, each with the punctuation that holds on to it.
struct Piece {
  std::string text;
  std::size_t columns = 0;
  bool blank_before = false;  // a blank separates it from the piece before
};

std::vector<Piece> pieces_of(std::string_view text) {
  std::vector<Piece> pieces;
  bool blank = false;
  bool last_ascii = false;  // the last piece ends in an ASCII character
  bool last_opens = false;  // the last piece ends in an opening mark
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(text, i);
    if (cp == ' ') {
      blank = true;
      continue;
    }
    const bool ascii = cp < 0x80;
    const bool joins = !pieces.empty() && !blank && (last_opens || never_starts_line(cp) || (ascii && last_ascii));
    if (!joins) {
      pieces.push_back(Piece{});
      pieces.back().blank_before = blank;
    }
    pieces.back().text.append(text.substr(start, i - start));
    pieces.back().columns += is_wide(cp) ? 2 : 1;
    blank = false;
    last_ascii = ascii;
    last_opens = never_ends_line(cp);
  }
  return pieces;
}

// `text` (paragraphs separated by "\n") wrapped to the line width, each line
// after the first indented by `indent` columns; `used` columns of the first
// line are taken already. Ends in a line break.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t used) {
  std::string out;
  std::size_t column = used;
  bool line_empty = true;
  const std::string margin(indent, ' ');
  const std::vector<std::string_view> paragraphs = lines_of(text);
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    if (k > 0) {
      out += margin;
      column = indent;
      line_empty = true;
    }
    for (const Piece& piece : pieces_of(paragraphs[k])) {
      const std::size_t blank = piece.blank_before && !line_empty ? 1 : 0;
      if (!line_empty && column + blank + piece.columns > kLineColumns) {
        out += "\n" + margin;
        column = indent;
        line_empty = true;
      } else if (blank) {
        out += ' ';
        column += 1;
      }
      out += piece.text;
      column += piece.columns;
      line_empty = false;
    }
    out += '\n';
  }
  return out;
}

// One option: its names and value, then what it does from the description
// column (on a line of its own when the names are long).
std::string option_entry(const OptionInfo& option, std::string_view note) {
  std::string label = "  ";
  if (!option.short_name.empty()) label += std::string(option.short_name) + ", ";
  label += option.name;
  if (!option.value.empty()) label += " " + std::string(option.value);
  std::string text(option.help);
  std::string notes(note);
  if (!option.env.empty()) notes += (notes.empty() ? "" : "；") + std::string("环境变量：") + std::string(option.env);
  if (!notes.empty()) text += "\n" + notes;
  const std::size_t columns = columns_of(label);
  if (columns + 2 <= kDescriptionColumn) {
    label += std::string(kDescriptionColumn - columns, ' ');
  } else {
    label += "\n" + std::string(kDescriptionColumn, ' ');
  }
  return label + wrapped(text, kDescriptionColumn, kDescriptionColumn);
}

std::string synopsis(const CommandInfo& command) {
  std::string out;
  for (std::string_view form : lines_of(command.synopsis)) out += "  yanzhou " + std::string(form) + "\n";
  return out;
}

// The exit statuses, one a line: the number, then what it means.
std::string exit_statuses() {
  std::string out = "退出状态：\n";
  for (const ExitStatusInfo& status : exit_status_table()) {
    std::string label = "  " + std::to_string(status.code);
    label += std::string(kStatusColumn - label.size(), ' ');
    out += label + wrapped(status.meaning, kStatusColumn, kStatusColumn);
  }
  return out;
}

std::string program_help() {
  std::string out =
      "砚舟AI+ 文章智能伪原创（yanzhou " + std::string(kVersion) + "）：经翻译往返改写中文文章。\n\n用法：\n";
  for (const CommandInfo& command : command_table()) out += synopsis(command);
  out += "\n命令：\n";
  for (const CommandInfo& command : command_table()) {
    std::string label = "  " + (command.name.empty() ? std::string("（不带命令）") : std::string(command.name));
    label += std::string(kDescriptionColumn - columns_of(label), ' ');
    out += label + wrapped(command.summary, kDescriptionColumn, kDescriptionColumn);
  }
  out += "\n共同选项（每个命令都接受）：\n";
  for (const OptionInfo& option : option_table()) {
    if (option.everywhere) out += option_entry(option, "");
  }
  out += "\n各命令的选项：\n";
  for (const OptionInfo& option : option_table()) {
    if (!option.everywhere) out += option_entry(option, "用于：" + command_names(option.commands));
  }
  out += "\n" + wrapped(
                    "每个命令的说明和选项：yanzhou 命令 --help（如 yanzhou rewrite --help）；完整的手册：man "
                    "yanzhou。",
                    0, 0);
  return out + "\n" + exit_statuses();
}

std::string command_help(const CommandInfo& command) {
  std::string out = "用法：\n" + synopsis(command) + "\n" + wrapped(std::string(command.summary) + "。", 0, 0);
  // A blank line between paragraphs.
  std::string description;
  for (char c : command.description) description += c == '\n' ? std::string("\n\n") : std::string(1, c);
  out += "\n" + wrapped(description, 0, 0);
  std::string own, common;
  for (const OptionInfo& option : option_table()) {
    if ((option.commands & command.commands) == 0) continue;
    (option.everywhere ? common : own) += option_entry(option, "");
  }
  if (!own.empty()) out += "\n" + std::string(command.name) + " 的选项：\n" + own;
  out += "\n共同选项：\n" + common;
  return out + "\n" + exit_statuses();
}

}  // namespace

std::string usage_text(std::string_view command) {
  const CommandInfo* found = command.empty() ? nullptr : find_command(command);
  return found != nullptr ? command_help(*found) : program_help();
}

}  // namespace yz
