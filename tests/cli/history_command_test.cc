// The history and quota commands: their command lines, and the real program
// listing, searching, showing and deleting stored rewrites and summing this
// month's billed characters, as text and as JSON.
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "core/history_store.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/program_run.h"

namespace yz {
namespace {

// No variable is ever found, so a parse result depends on the arguments alone.
EnvironmentLookup no_environment() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

TEST(HistoryCommandLineTest, ParsesTheHistoryAndQuotaCommands) {
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::optional<std::string> search;
    int limit;
    std::int64_t id;
    bool json;
    const char* tier;
  };
  // When no record number is given, `id` is 0. The third case puts an option before its command,
  // with an "=" value holding a blank.
  const Case cases[] = {
      {{"history"}, Command::kHistoryList, std::nullopt, 20, 0, false, "standard"},
      {{"history", "--search", "旅游", "--limit", "5", "--json"},
       Command::kHistoryList,
       "旅游",
       5,
       0,
       true,
       "standard"},
      {{"--search=a b", "history"}, Command::kHistoryList, "a b", 20, 0, false, "standard"},
      {{"history", "show", "42"}, Command::kHistoryShow, std::nullopt, 20, 42, false, "standard"},
      {{"history", "show", "7", "--json"}, Command::kHistoryShow, std::nullopt, 20, 7, true, "standard"},
      {{"history", "delete", "3"}, Command::kHistoryDelete, std::nullopt, 20, 3, false, "standard"},
      {{"quota", "--json", "--tier", "premium"}, Command::kQuota, std::nullopt, 20, 0, true, "premium"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    // Every case must parse; a failure stops this case and prints the parser's message.
    CommandLineResult parsed = parse_command_line(c.args, no_environment(), "/");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.line.command, c.command);
    EXPECT_EQ(parsed.line.history_search, c.search);
    EXPECT_EQ(parsed.line.history_limit, c.limit);
    EXPECT_EQ(parsed.line.history_id, c.id);
    EXPECT_EQ(parsed.line.json, c.json);
    // An unset tier is compared as "standard", so this cannot tell an unset tier from an explicit
    // one.
    EXPECT_EQ(parsed.line.settings.tier.value_or("standard"), c.tier);
  }
  // YANZHOU_TIER supplies the tier when no --tier is given.
  auto from_env = parse_command_line(
      {"quota"},
      [](const std::string& name) -> std::optional<std::string> {
        if (name == "YANZHOU_TIER") return "advanced";
        return std::nullopt;
      },
      "/");
  ASSERT_TRUE(from_env.ok);
  EXPECT_EQ(from_env.line.settings.tier.value_or(""), "advanced");

  // Each line breaks one rule: a missing, zero, negative or partly numeric id, a surplus argument,
  // an unknown subcommand, a zero or non-numeric limit, or an option the command does not take.
  const std::vector<std::vector<std::string>> bad = {
      {"history", "show"},
      {"history", "show", "0"},
      {"history", "show", "-1"},
      {"history", "show", "12abc"},
      {"history", "delete", "1", "2"},
      {"history", "list"},
      {"history", "--limit", "0"},
      {"history", "--limit", "ten"},
      {"history", "show", "1", "--search", "x"},
      {"history", "delete", "3", "--json"},
      {"quota", "--search", "x"},
      {"quota", "extra"},
      {"quota", "--tier", "gold"},
      {"history", "--screenshot", "x.png"},
  };
  for (const auto& args : bad) {
    CommandLineResult parsed = parse_command_line(args, no_environment(), "/");
    // Each failure must also carry a message; args.back() only identifies the case.
    EXPECT_FALSE(parsed.ok) << args.back();
    EXPECT_FALSE(parsed.error.empty());
  }
}

using RunResult = test::ProgramResult;

class HistoryCommandTest : public ::testing::Test {
 protected:
  // `environment`, such as "YANZHOU_TIER=advanced", stands before the program, so the shell sets
  // it for this one run. --config-dir points at the temporary folder, so history and credentials
  // are read from there.
  RunResult run(const std::string& arguments, const std::string& environment = "") {
    return test::run_program(environment + " " + test::shell_quoted(YZ_APP_BINARY) + " --config-dir " +
                                 test::shell_quoted(dir_.path().string()) + " " + arguments,
                             dir_.path(), std::nullopt);
  }

  // Writes an entry straight into the same history file the program reads, and returns the id it
  // was given. The default app_id matches the credentials written in the quota test.
  std::int64_t add(std::int64_t time, std::string article, std::string result, std::int64_t billed,
                   const char* app_id = "20240001") {
    HistoryStore store(history_file_path(dir_.path()));
    HistoryEntry entry;
    entry.time = time;
    entry.app_id = app_id;
    entry.tier = "standard";
    entry.route = "zh,en,zh";
    entry.engine = "baidu";
    entry.article = std::move(article);
    entry.result = std::move(result);
    entry.count_text = "字数: 12";
    entry.count = 12;
    entry.originality = 55.5;
    entry.requests = 2;
    entry.billed_chars = billed;
    return store.add(entry).value;
  }

  static nlohmann::json parse_json(const std::string& text) {
    // With exceptions off, bad JSON yields a discarded value instead of throwing, and the EXPECT
    // records the failure.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << text;
    return document;
  }

  test::TempDir dir_;
};

TEST_F(HistoryCommandTest, ListsSearchesShowsAndDeletes) {
  std::int64_t now = std::time(nullptr);
  // The second line, the quotes, the backslash, the tab and the newline check that listing keeps
  // first lines only, and that JSON and text output carry every character through.
  std::int64_t first = add(now - 100, "春节旅游攻略\n第二段", "新春\"出游\"指南\\", 4300);
  std::int64_t second = add(now - 50, "美食日记", "吃\t遍\n全城", 2150);

  RunResult listed = run("history");
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("美食日记"), std::string::npos);
  // first is 50 seconds older than second, so second must come first.
  EXPECT_LT(listed.out.find("美食日记"), listed.out.find("春节旅游攻略"));  // newest first
  EXPECT_EQ(listed.out.find("第二段"), std::string::npos);                  // first lines only

  RunResult json = run("history --json");
  ASSERT_EQ(json.exit_code, 0) << json.err;
  nlohmann::json entries = parse_json(json.out);
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]["id"].get<long long>(), second);
  EXPECT_EQ(entries[1]["first_line"].get<std::string>(), std::string("春节旅游攻略"));
  EXPECT_EQ(entries[1]["billed_chars"].get<long long>(), 4300);
  EXPECT_EQ(entries[1]["originality"].get<double>(), 55.5);
  // Listing entries carry a first_line but never the full article.
  EXPECT_FALSE(entries[1].contains("article"));

  struct Search {
    const char* arguments;
    std::vector<std::int64_t> ids;
  };
  // A search matches the article or the result: "出游" occurs only in first's result. "日" occurs
  // only in "美食日记", and "没有" in neither. --limit 1 keeps only the newest.
  for (const Search& s :
       {Search{"--search 旅游", {first}}, Search{"--search 出游", {first}}, Search{"--search 旅游攻略", {first}},
        Search{"--search 日", {second}}, Search{"--search 全城", {second}}, Search{"--search 没有", {}},
        Search{"--limit 1", {second}}}) {
    SCOPED_TRACE(s.arguments);
    RunResult found = run(std::string("history --json ") + s.arguments);
    ASSERT_EQ(found.exit_code, 0) << found.err;
    std::vector<std::int64_t> ids;
    for (const nlohmann::json& entry : parse_json(found.out)) ids.push_back(entry["id"].get<long long>());
    EXPECT_EQ(ids, s.ids);
  }

  RunResult shown = run("history show " + std::to_string(first) + " --json");
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  nlohmann::json entry = parse_json(shown.out);
  EXPECT_EQ(entry["article"].get<std::string>(), std::string("春节旅游攻略\n第二段"));
  EXPECT_EQ(entry["result"].get<std::string>(), std::string("新春\"出游\"指南\\"));
  EXPECT_EQ(entry["route"].get<std::string>(), std::string("zh,en,zh"));
  // add sets no outcome, and shown entries are expected to read "success".
  EXPECT_EQ(entry["outcome"].get<std::string>(), std::string("success"));
  RunResult shown_text = run("history show " + std::to_string(second));
  ASSERT_EQ(shown_text.exit_code, 0);
  EXPECT_NE(shown_text.out.find("吃\t遍\n全城"), std::string::npos);

  RunResult deleted = run("history delete " + std::to_string(first));
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  // Once deleted, both showing and deleting that id fail with exit code 1.
  EXPECT_EQ(run("history show " + std::to_string(first)).exit_code, 1);
  EXPECT_EQ(run("history delete " + std::to_string(first)).exit_code, 1);
  EXPECT_EQ(parse_json(run("history --json").out).size(), 1);
  // The article's bytes must be gone from the file itself, not only hidden from listing.
  EXPECT_EQ(test::read_file(history_file_path(dir_.path())).find("春节旅游攻略"), std::string::npos);
}

TEST_F(HistoryCommandTest, MissingOrDamagedHistoryFile) {
  RunResult empty = run("history --json");
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  // A missing file lists as an empty JSON array with exit 0, and looking must not create it.
  EXPECT_EQ(empty.out, "[]\n");
  EXPECT_FALSE(std::filesystem::exists(history_file_path(dir_.path())));  // not created by a look
  EXPECT_EQ(run("history show 1").exit_code, 1);

  // Text that is no database makes each history command fail with 1 and name the file in its
  // message.
  test::write_file(history_file_path(dir_.path()), "this is not a database, just text. " + std::string(5000, '#'));
  for (const char* arguments : {"history", "history show 1", "history delete 1"}) {
    RunResult damaged = run(arguments);
    EXPECT_EQ(damaged.exit_code, 1) << arguments;
    EXPECT_NE(damaged.err.find("history.sqlite3"), std::string::npos) << damaged.err;
  }
}

TEST_F(HistoryCommandTest, QuotaSumsThisMonthForTheAccountOfTheCredentialsFile) {
  // The secret must never appear in any output, checked below.
  constexpr char kSecret[] = "s3cretKeyNeverShown";
  test::write_file(dir_.path() / "RegistrationKey.txt",
                   std::string("{\"AppID\":\"20240001\",\"SecretKey\":\"") + kSecret + "\"}");
  std::int64_t now = std::time(nullptr);
  RunResult none = run("quota --json");
  ASSERT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(parse_json(none.out)["billed_chars"].get<long long>(), 0);

  // Only this account's entries of this month count: 12,000 + 345 = 12,345. The other account and
  // the entry 62 days old, always in an earlier month, are left out.
  add(now, "文章", "结果", 12'000);
  add(now, "文章", "结果", 345);
  add(now, "文章", "结果", 99'999, "20249999");     // another account
  add(now - 62LL * 86400, "文章", "结果", 77'777);  // two months ago

  RunResult json = run("quota --json");
  ASSERT_EQ(json.exit_code, 0) << json.err;
  nlohmann::json quota = parse_json(json.out);
  EXPECT_EQ(quota["billed_chars"].get<long long>(), 12'345);
  // free_chars follows the tier: 50,000 for standard, 2,000,000 for premium, and 1,000,000 for
  // advanced set through the environment.
  EXPECT_EQ(quota["free_chars"].get<long long>(), 50'000);
  EXPECT_EQ(quota["app_id"].get<std::string>(), std::string("20240001"));
  EXPECT_EQ(quota["tier"].get<std::string>(), std::string("standard"));

  EXPECT_EQ(parse_json(run("quota --json --tier premium").out)["free_chars"].get<long long>(), 2'000'000);
  EXPECT_EQ(parse_json(run("quota --json", "YANZHOU_TIER=advanced").out)["free_chars"].get<long long>(), 1'000'000);

  RunResult text = run("quota");
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // The text form groups thousands with commas.
  EXPECT_EQ(text.out, "本月已用 12,345 / 50,000 字符\n");
  for (const RunResult* result : {&none, &json, &text}) {
    EXPECT_EQ((result->out + result->err).find(kSecret), std::string::npos);
  }

  // Without the credentials file, quota has no account to sum for, so it fails with 1 and names
  // AppID.
  std::filesystem::remove(dir_.path() / "RegistrationKey.txt");
  RunResult no_account = run("quota");
  EXPECT_EQ(no_account.exit_code, 1);
  EXPECT_NE(no_account.err.find("AppID"), std::string::npos);
}

}  // namespace
}  // namespace yz
