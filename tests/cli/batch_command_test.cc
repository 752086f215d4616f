// `yanzhou rewrite FILE... --out-dir DIR` end to end: the real program
// against the tiered fake API, its summary and exit codes, and Ctrl-C in the
// middle of a batch.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/console_batch.h"
#include "tests/core/batch_test_support.h"

// Passed to posix_spawn so the child inherits the test's own environment.
extern char** environ;

namespace yz {
namespace {

namespace fs = std::filesystem;
using test::numbered_article;
using test::swapped;

// Result of one child: exit_code stays -1 unless the child exited normally, so a death by signal
// can be told apart from an exit code of 130; err is the whole standard error file.
struct Finished {
  int exit_code = -1;
  std::string err;
};

// Fixture that runs the real program binary against a TieredFakeApi, with a temporary folder
// holding the config folder, the input folder `in`, the output folder `out` and the stdout and
// stderr files.
class BatchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake must be listening before any child starts, since start() passes its endpoint URL.
    ASSERT_TRUE(fake_.start());
    fs::create_directories(dir_.path() / "config");
    // The credentials match the AppID and secret given to fake_, so the program's requests are
    // answered.
    test::write_file(
        dir_.path() / "config" / "RegistrationKey.txt",
        std::string("{\"AppID\":\"") + test::kBatchAppId + "\",\"SecretKey\":\"" + test::kBatchSecret + "\"}");
    in_ = dir_.path() / "in";
    out_ = dir_.path() / "out";
    // Only `in` is created: `out` must be made by the program, which lets UsageErrors check that a
    // refused command never creates it.
    fs::create_directories(in_);
  }

  void write_articles(int count) {
    // Article n is written to "n.txt"; check_results reads n back from that name with stoi.
    for (int n = 0; n < count; ++n) test::write_file(in_ / (std::to_string(n) + ".txt"), numbered_article(n));
  }

  // Starts the program with the settings for the fake and `arguments`;
  // standard error goes to a file.
  pid_t start(const std::vector<std::string>& arguments, const std::string& qps = "100") {
    // The fixed settings come before `arguments`, so the command and its own options follow them.
    // The qps of 100 keeps batches fast; the Ctrl-C test passes "2" to slow them down.
    std::vector<std::string> words = {YZ_APP_BINARY,
                                      "--config-dir",
                                      (dir_.path() / "config").string(),
                                      "--translate-url",
                                      fake_.endpoint_url(),
                                      "--tier",
                                      "custom",
                                      "--qps",
                                      qps,
                                      "--max-tries",
                                      "1"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into `words`, which lives until this function returns, so it outlives
    // posix_spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null and both output streams are files, so the child never sees a
    // terminal and prints no progress line.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_.path() / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_.path() / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns pid_t.
    // On failure pid stays -1, which callers such as the Ctrl-C test check with ASSERT_GT.
    EXPECT_EQ(posix_spawn(&pid, YZ_APP_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  Finished wait_for(pid_t pid) {
    int status = 0;
    Finished finished;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) finished.exit_code = WEXITSTATUS(status);
    // Read only after waitpid, so the child has finished writing the file.
    finished.err = test::read_file(dir_.path() / "stderr");
    return finished;
  }

  Finished run(const std::vector<std::string>& arguments) { return wait_for(start(arguments)); }

  // Every file in out_ is the whole result of its article; returns how many.
  std::size_t check_results() {
    std::size_t count = 0;
    for (const std::string& name : test::names_in(out_)) {
      // A name still carrying ".yz-partial" is an unfinished write left in the output folder.
      EXPECT_EQ(name.find(".yz-partial"), std::string::npos) << name;
      // stoi stops at the first non-digit, so "3.txt" gives 3.
      const int n = std::stoi(name);
      EXPECT_EQ(test::read_file(out_ / name), swapped(numbered_article(n))) << name;
      ++count;
    }
    return count;
  }

  test::TempDir dir_;
  // Constructed after dir_, in declaration order, with the fast limits that the Ctrl-C test later
  // swaps out and restores.
  TieredFakeApi fake_{test::kBatchAppId, test::kBatchSecret, test::BatchAccount::fast_limits()};
  fs::path in_, out_;
};

TEST_F(BatchCommandTest, SummaryAndExitCodes) {
  write_articles(3);
  // 0.txt is named both alone and through its folder, yet the summary counts 3 articles done, so a
  // file reached twice is rewritten once.
  Finished first = run({"rewrite", (in_ / "0.txt").string(), in_.string(), "--out-dir", out_.string()});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.err, "完成 3，跳过 0，失败 0\n");  // no progress: standard error is a file
  EXPECT_EQ(check_results(), 3u);

  // The outputs from the first run already exist, so all 3 are skipped.
  Finished again = run({"rewrite", in_.string(), "--out-dir", out_.string()});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "完成 0，跳过 3，失败 0\n");

  const std::string missing = (dir_.path() / "missing.txt").string();
  // --force rewrites the 3 existing outputs again, and the missing file fails. One failure gives
  // exit 1, with the summary on the first line and a failure line naming the path after it.
  Finished failed = run({"rewrite", in_.string(), missing, "--out-dir", out_.string(), "--force"});
  EXPECT_EQ(failed.exit_code, 1) << failed.err;
  EXPECT_EQ(failed.err.substr(0, failed.err.find('\n')), "完成 3，跳过 0，失败 1");
  EXPECT_NE(failed.err.find("失败：" + missing + "：无法读取："), std::string::npos) << failed.err;
  EXPECT_EQ(check_results(), 3u);
}

TEST_F(BatchCommandTest, UsageErrors) {
  write_articles(2);
  const std::string a = (in_ / "0.txt").string(), b = (in_ / "1.txt").string();
  // In order: several files without --out-dir, --force without --out-dir, "-" (standard input) in
  // a batch, a batch with no inputs, an empty --out-dir, and --out-dir on a command other than
  // rewrite.
  const std::vector<std::vector<std::string>> cases = {
      {"rewrite", a, b},
      {"rewrite", a, "--force"},
      {"rewrite", "-", "--out-dir", out_.string()},
      {"rewrite", "--out-dir", out_.string()},
      {"rewrite", a, "--out-dir", ""},
      {"history", "--out-dir", out_.string()},
  };
  for (const auto& arguments : cases) {
    Finished finished = run(arguments);
    // The argument count identifies the failing case in the message.
    EXPECT_EQ(finished.exit_code, 2) << arguments.size() << " " << finished.err;
  }
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(fake_.arrivals().empty());
}

TEST_F(BatchCommandTest, CtrlCKeepsFinishedResultsAndTheRestFollowsOnTheNextRun) {
  TieredFakeApi::Limits slow = test::BatchAccount::fast_limits();
  // A 300 ms delay per answer at 2 requests a second makes 8 articles take several seconds, which
  // leaves time to interrupt mid-batch.
  slow.delay = std::chrono::milliseconds(300);
  fake_.set_limits(slow);
  write_articles(8);

  const pid_t pid = start({"rewrite", in_.string(), "--out-dir", out_.string()}, "2");
  ASSERT_GT(pid, 0);
  // Interrupted once the first result is there, while others run.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 20 ms until the first output appears; after 30 s it interrupts anyway, and the
  // kept >= 1 check below then fails.
  while (test::names_in(out_).empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  Finished stopped = wait_for(pid);
  // 130 can only come from a normal exit (see wait_for), so the program handles SIGINT itself
  // rather than being killed by it.
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("yanzhou: 已取消"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("，未完成 "), std::string::npos) << stopped.err;
  const std::size_t kept = check_results();
  EXPECT_GE(kept, 1u);
  // At least one result is kept, but not all 8, so the interrupt landed mid-batch.
  EXPECT_LT(kept, 8u);

  fake_.set_limits(test::BatchAccount::fast_limits());
  Finished resumed = run({"rewrite", in_.string(), "--out-dir", out_.string()});
  EXPECT_EQ(resumed.exit_code, 0) << resumed.err;
  // The next run finishes only what is missing; for example, with 3 kept the expected text is "完成
  // 5，跳过 3，失败 0".
  EXPECT_EQ(resumed.err, "完成 " + std::to_string(8 - kept) + "，跳过 " + std::to_string(kept) + "，失败 0\n");
  EXPECT_EQ(check_results(), 8u);
}

// Where a person watches (a terminal), each change redraws one progress
// line, which is wiped before the summary.
TEST_F(BatchCommandTest, ProgressLineWhenWatched) {
  write_articles(2);
  // Every environment lookup answers "unset", so the test machine's variables cannot change the
  // parse.
  auto env = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  CommandLineResult parsed =
      parse_command_line({"--config-dir", (dir_.path() / "config").string(), "--translate-url", fake_.endpoint_url(),
                          "--tier", "custom", "--qps", "1", "rewrite", in_.string(), "--out-dir", out_.string()},
                         env, "/nonexistent");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  std::ostringstream err;
  // Runs the batch in this process, writing to a string stream, with true for the watched case;
  // each redraw begins with "\r\x1b[K" (carriage return, then erase to the end of the line).
  EXPECT_EQ(run_console_batch(parsed.line, err, true), 0);
  // One file at a time at 1 request a second: running, done, running, done.
  EXPECT_EQ(err.str(),
            "\r\x1b[K批量：0/2（进行中 1，失败 0）\r\x1b[K批量：1/2（进行中 0，失败 0）"
            "\r\x1b[K批量：1/2（进行中 1，失败 0）\r\x1b[K批量：2/2（进行中 0，失败 0）\r\x1b[K"
            "完成 2，跳过 0，失败 0\n");
  EXPECT_EQ(check_results(), 2u);
}

// The command line as the program reads it: several files are a batch only
// with --out-dir, and a single file without it stays the one-article rewrite.
TEST(BatchCommandLineTest, ParsesBatchArguments) {
  auto env = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  auto parse = [&](std::vector<std::string> args) { return parse_command_line(args, env, "/nonexistent"); };

  // A file and a folder together, with --force, form one batch.
  CommandLineResult batch = parse({"rewrite", "a.txt", "dir", "--out-dir", "out", "--force"});
  ASSERT_TRUE(batch.ok) << batch.error;
  EXPECT_EQ(batch.line.command, Command::kRewriteBatch);
  EXPECT_EQ(batch.line.batch_inputs, (std::vector<std::string>{"a.txt", "dir"}));
  EXPECT_EQ(batch.line.out_dir, "out");
  EXPECT_TRUE(batch.line.force);

  // The "--out-dir=out" spelling works, and --out-dir makes even a single input a batch, leaving
  // input_file unset.
  CommandLineResult one = parse({"rewrite", "--out-dir=out", "dir"});
  ASSERT_TRUE(one.ok) << one.error;
  EXPECT_EQ(one.line.command, Command::kRewriteBatch);
  EXPECT_EQ(one.line.batch_inputs, (std::vector<std::string>{"dir"}));
  EXPECT_FALSE(one.line.input_file);

  CommandLineResult single = parse({"rewrite", "a.txt"});
  ASSERT_TRUE(single.ok) << single.error;
  EXPECT_EQ(single.line.command, Command::kRewrite);
  EXPECT_EQ(single.line.input_file, "a.txt");
  EXPECT_TRUE(single.line.batch_inputs.empty());

  // Each refusal must produce exactly this message, not just fail.
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"rewrite", "a", "b"}, "rewrite 只有带 --out-dir 文件夹 时才能改写多个文件"},
      {{"rewrite", "a", "--force"}, "--force 只能与 rewrite --out-dir 文件夹 一起使用"},
      {{"rewrite", "a", "-", "--out-dir", "o"}, "rewrite --out-dir 只接受文件或文件夹，不能读取标准输入"},
      {{"rewrite", "--out-dir", "o"}, "rewrite --out-dir 需要文件或文件夹（不能读取标准输入）"},
      {{"rewrite", "a", "--out-dir", "o", "--stats"}, "--stats 只能用于改写一篇文章，不能用于批量改写"},
      {{"quota", "--force"}, "--force 只能用于 rewrite"},
  };
  for (const auto& [args, message] : refused) {
    CommandLineResult result = parse(args);
    EXPECT_FALSE(result.ok) << message;
    EXPECT_EQ(result.error, message);
  }
}

}  // namespace
}  // namespace yz
