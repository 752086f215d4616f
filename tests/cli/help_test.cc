// The help of the real program, the manual page and the bash completion
// against the command table the parser reads, and against the README: an
// option the parser takes is documented in each, and nothing else is.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "cli/wide_text.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/program_run.h"

namespace yz {
namespace {

using Names = std::set<std::string>;

// Runs the built program in `dir` with nothing on standard input. `arguments` goes to the shell
// unquoted, so "serve --help" arrives as two words, and a caller must quote any word that holds
// blanks.
test::ProgramResult run_yanzhou(const test::TempDir& dir, const std::string& arguments) {
  return test::run_program(test::shell_quoted(YZ_APP_BINARY) + " " + arguments, dir.path(), std::nullopt);
}

// The long options named in `text` ("--tier", "--out-dir").
Names long_options_in(const std::string& text) {
  Names names;
  // A name must start with a lowercase letter after the two dashes, so a bare "--" is not taken.
  // It ends at the first character outside [a-z0-9-], so "--out-dir=x" yields "--out-dir". The set
  // drops repeats.
  const std::regex option("--[a-z][a-z0-9-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    names.insert(it->str());
  }
  return names;
}

// The options a help text describes: its lines that begin with an option
// ("  --tier 版本   ...", "  -h, --help ...").
Names described_options(const std::string& help) {
  Names names;
  std::istringstream lines(help);
  // Only lines indented by exactly two spaces count, so wrapped description lines indented further
  // are not taken as entries. Group 2 is always the long name, so "  -h, --help" and "  --help"
  // both yield "--help".
  const std::regex entry("^  (-[a-zA-Z], )?(--[a-z][a-z0-9-]*)");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, entry)) names.insert(match[2].str());
  }
  return names;
}

// An option is listed when its command mask shares any bit with `commands`, so an option of
// several commands belongs to each of them.
Names options_of(CommandSet commands) {
  Names names;
  for (const OptionInfo& option : option_table()) {
    if ((option.commands & commands) != 0) names.insert(std::string(option.name));
  }
  return names;
}

// The README's section on the command line, from its heading to the next
// heading of the same level, without the example lines of other programs
// ("    cmake --build build").
std::string readme_command_line_section() {
  const std::string readme = test::read_file(std::filesystem::path(YZ_SOURCE_DIR) / "README.md");
  // The heading is searched with its leading newline, so the section found is a whole line of its
  // own. With no such heading the result is empty, which the caller's ASSERT reports.
  const std::size_t start = readme.find("\n## The command line\n");
  if (start == std::string::npos) return {};
  // Searching from start + 1 skips the section's own heading. With no later heading, the section
  // runs to the end of the file.
  const std::size_t end = readme.find("\n## ", start + 1);
  std::istringstream lines(readme.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    // A line indented by four spaces is a Markdown code line. It is dropped unless its first
    // non-blank text starts with "yanzhou", so another program's "--build" is not taken for an
    // option. Code lines holding only blanks (text is npos) are kept.
    const bool example = line.rfind("    ", 0) == 0;
    const std::size_t text = line.find_first_not_of(' ');
    if (example && text != std::string::npos && line.compare(text, 7, "yanzhou") != 0) continue;
    section += line + "\n";
  }
  return section;
}

TEST(HelpTest, ReadmeHelpAndParserNameTheSameOptionsAndCommands) {
  test::TempDir dir;
  const test::ProgramResult help = run_yanzhou(dir, "--help");
  ASSERT_EQ(help.exit_code, 0) << help.err;
  const std::string readme = readme_command_line_section();
  ASSERT_FALSE(readme.empty()) << "README.md has no section \"## The command line\"";

  // Every long option the README mentions must be one the parser knows, and must appear somewhere
  // in the general help.
  for (const std::string& name : long_options_in(readme)) {
    EXPECT_NE(find_option(name), nullptr) << "the README names " << name << ", which the parser does not take";
    EXPECT_NE(help.out.find(name), std::string::npos) << "--help lacks " << name << " of the README";
  }
  Names all;
  for (const OptionInfo& option : option_table()) {
    const std::string name(option.name);
    all.insert(name);
    // The backtick requires each option to appear in a code span of the README, not only in
    // running text.
    EXPECT_NE(readme.find("`" + name), std::string::npos) << "the README's command line lacks " << name;
    if (!option.short_name.empty()) {
      // An option with a short form must be shown as "-h, --help", short form first.
      EXPECT_NE(help.out.find(std::string(option.short_name) + ", " + name), std::string::npos) << name;
    }
  }
  // The entry lines of the help must name exactly the table's options, none missing and none
  // extra.
  EXPECT_EQ(described_options(help.out), all);
  for (const CommandInfo& command : command_table()) {
    // The README shows the English usage form and the help the Chinese one. A table entry with an
    // empty name checks the bare "yanzhou [OPTIONS] " form.
    const std::string form = "yanzhou [OPTIONS] " + std::string(command.name);
    EXPECT_NE(readme.find(form), std::string::npos) << "the README lacks " << form;
    EXPECT_NE(help.out.find("yanzhou [选项] " + std::string(command.name)), std::string::npos) << command.name;
  }
}

TEST(HelpTest, EachCommandsHelpDescribesItsOwnOptions) {
  test::TempDir dir;
  const test::ProgramResult whole = run_yanzhou(dir, "--help");
  for (const CommandInfo& command : command_table()) {
    // The entry with an empty name is the command-less form, whose help is `whole`.
    if (command.name.empty()) continue;
    const std::string name(command.name);
    SCOPED_TRACE(name);
    const test::ProgramResult help = run_yanzhou(dir, name + " --help");
    ASSERT_EQ(help.exit_code, 0) << help.err;
    EXPECT_EQ(help.err, "");
    // Each command's help must differ from the general help, not fall back to it.
    EXPECT_NE(help.out, whole.out);
    // Exactly the options whose mask covers this command are described, compared as sets of long
    // names.
    EXPECT_EQ(described_options(help.out), options_of(command.commands));
    EXPECT_NE(help.out.find("yanzhou [选项] " + name), std::string::npos);
    // The help is the same wherever --help stands, and after a subcommand.
    EXPECT_EQ(run_yanzhou(dir, "--help " + name).out, help.out);
    EXPECT_EQ(run_yanzhou(dir, "-h " + name).out, help.out);
    for (const SubcommandInfo& sub : command.subcommands) {
      // The "1" stands in the place of a record number, so a command's help wins even after a
      // subcommand with its argument.
      EXPECT_EQ(run_yanzhou(dir, name + " " + std::string(sub.name) + " 1 --help").out, help.out);
    }
  }
  // Spot check of the per-command filtering: --listen belongs to serve only.
  EXPECT_EQ(described_options(run_yanzhou(dir, "rewrite --help").out).count("--listen"), 0u);
  EXPECT_EQ(described_options(run_yanzhou(dir, "serve --help").out).count("--listen"), 1u);
}

TEST(HelpTest, HelpLinesFitATerminalOfEightyColumns) {
  test::TempDir dir;
  std::vector<std::string> arguments = {"--help"};
  for (const CommandInfo& command : command_table()) {
    if (!command.name.empty()) arguments.push_back(std::string(command.name) + " --help");
  }
  for (const std::string& argument : arguments) {
    const test::ProgramResult help = run_yanzhou(dir, argument);
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      // Width is measured with columns_of, not size(), since the help holds multibyte Chinese
      // text.
      EXPECT_LE(columns_of(line), 80u) << argument << ": " << line;
      EXPECT_TRUE(line.empty() || line.back() != ' ') << argument << ": a blank ends \"" << line << "\"";
    }
  }
}

TEST(HelpTest, HelpOfAnUnknownCommandIsAUsageError) {
  test::TempDir dir;
  const test::ProgramResult help = run_yanzhou(dir, "translate --help");
  // Exit code 2 is the usage error, with nothing on standard output.
  EXPECT_EQ(help.exit_code, 2);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, "yanzhou: 未知的命令 translate（查看帮助：yanzhou --help）\n");
}

// The manual page made at build time, rendered as man renders it.
TEST(ManualPageTest, RendersWithoutWarningsAndNamesEveryCommandOptionAndVariable) {
  test::TempDir dir;
  // groff with -ww enables all warnings, so any warning lands on stderr. -P-cbou makes grotty drop
  // overstrike bold and underline, which leaves plain text that find() can search. -k runs preconv
  // for the page's UTF-8 text.
  const std::string render = "groff -k -man -Tutf8 -ww -P-cbou " + test::shell_quoted(YZ_MANUAL_PAGE);
  const test::ProgramResult page = test::run_program(render, dir.path(), std::nullopt);
  ASSERT_EQ(page.exit_code, 0) << page.err;
  EXPECT_EQ(page.err, "") << "warnings while rendering the manual page";
  for (const OptionInfo& option : option_table()) {
    EXPECT_NE(page.out.find(std::string(option.name)), std::string::npos) << option.name;
    // An empty env means the option has no environment variable.
    if (!option.env.empty()) {
      EXPECT_NE(page.out.find(std::string(option.env)), std::string::npos) << option.env;
    }
  }
  for (const CommandInfo& command : command_table()) {
    EXPECT_NE(page.out.find("yanzhou [选项] " + std::string(command.name)), std::string::npos) << command.name;
  }
  // These two names are not in the option table, so they are checked by hand.
  EXPECT_NE(page.out.find("YANZHOU_OPENAI_API_KEY"), std::string::npos);
  EXPECT_NE(page.out.find("RegistrationKey.txt"), std::string::npos);
}

// What bash offers at the cursor, through the completion script made at
// build time, for the words typed so far (the last one is under the cursor).
std::vector<std::string> complete(const std::vector<std::string>& words) {
  test::TempDir dir;
  // The completion file is $1 and "_" fills $0. The remaining arguments become COMP_WORDS, with
  // COMP_CWORD on the last one. With an empty COMPREPLY, printf still prints one empty line, which
  // the loop below skips.
  std::string command =
      "bash -c 'source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _yanzhou; "
      "printf \"%s\\n\" \"${COMPREPLY[@]}\"' _ " +
      test::shell_quoted(YZ_BASH_COMPLETION);
  // Each word is quoted, so an empty word stays a word: the cursor on nothing typed yet.
  for (const std::string& word : words) command += " " + test::shell_quoted(word);
  const test::ProgramResult result = test::run_program(command, dir.path(), std::nullopt);
  // Any bash error or nonzero exit fails the calling test, even though this is a helper.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::vector<std::string> offered;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  return offered;
}

// The order of COMPREPLY carries no meaning, so both sides are sorted before comparing.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CompletionTest, OffersWhatTheCommandBeingTypedTakes) {
  auto long_options = [](CommandSet commands) {
    const Names names = options_of(commands);
    return std::vector<std::string>(names.begin(), names.end());
  };
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  };
  // Bash splits "--tier=" into "--tier" and "=", so the cases give "=" as its own word. Option
  // values before the command ("premium", "/tmp") must be skipped when finding the command. A bare
  // "history" takes the options of history list.
  const Case cases[] = {
      {{"yanzhou", "rewrite", "--"}, long_options(command_bit(Command::kRewrite))},
      {{"yanzhou", "--tier", "premium", "serve", "--"}, long_options(command_bit(Command::kServe))},
      {{"yanzhou", "--config-dir", "=", "/tmp", "history", "delete", "--"},
       long_options(command_bit(Command::kHistoryDelete))},
      {{"yanzhou", "history", "--"}, long_options(command_bit(Command::kHistoryList))},
      {{"yanzhou", "serve", "--li"}, {"--listen"}},
      {{"yanzhou", ""}, {"credentials", "history", "quota", "rewrite", "serve"}},
      {{"yanzhou", "--tier", "custom", "q"}, {"quota"}},
      {{"yanzhou", "history", ""}, {"delete", "show"}},
      {{"yanzhou", "history", "show", ""}, {}},
      {{"yanzhou", "--tier", ""}, {"advanced", "custom", "premium", "standard"}},
      {{"yanzhou", "--tier", "="}, {"advanced", "custom", "premium", "standard"}},  // "--tier=" and Tab
      {{"yanzhou", "rewrite", "--format", "=", "m"}, {"markdown"}},
      {{"yanzhou", "rewrite", "--strength", ""}, {"1", "2", "3"}},
      {{"yanzhou", "--engine", "t"}, {"tencent"}},
      {{"yanzhou", "serve", "--token", ""}, {}},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += word + " ";
    SCOPED_TRACE(typed);
    EXPECT_EQ(sorted(complete(c.words)), sorted(c.offered));
  }
}

TEST(CompletionTest, OffersFoldersOrFilesWhereAnOptionOrTheCommandTakesThem) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  test::write_file(dir.path() / "summary.txt", "x");
  const std::string start = (dir.path() / "su").string();
  // "su" matches both the folder "sub" and "summary.txt". Folder-taking options offer only the
  // folder, while rewrite's file argument and --protect-file offer both.
  EXPECT_EQ(complete({"yanzhou", "rewrite", "--out-dir", start}), std::vector<std::string>{start + "b"});
  EXPECT_EQ(complete({"yanzhou", "--config-dir", start}), std::vector<std::string>{start + "b"});
  EXPECT_EQ(sorted(complete({"yanzhou", "rewrite", start})), sorted({start + "b", start + "mmary.txt"}));
  EXPECT_EQ(sorted(complete({"yanzhou", "rewrite", "--protect-file", start})),
            sorted({start + "b", start + "mmary.txt"}));
}

}  // namespace
}  // namespace yz
