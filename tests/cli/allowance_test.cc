// The rewrite command before a rewrite that would take the month past its
// free allowance: on a terminal, with the article from a file, it asks and
// waits; where nobody can answer (the article is standard input, or there
// is no terminal) it says that the rewrite goes on, and why, and goes on.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/history_store.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/program_run.h"

namespace yz {
namespace {

constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";
constexpr char kArticle[] = "我们的文章\n";
constexpr char kResult[] = "咱们的文稿\n";

// What the person at the terminal saw, and how the program ended.
struct TerminalRun {
  int exit_code = -1;
  std::string screen;
};

// Reads what the terminal shows until `until` appears (empty: until the
// program closes it) or 30 seconds pass.
bool read_screen(int terminal, std::string& screen, const std::string& until) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (until.empty() || screen.find(until) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return until.empty();  // EIO: the program closed the terminal
    screen.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// Runs the program with a new terminal as its standard input and error and
// standard output into `out_file`; when `answer` is given, waits for the
// question and types the answer.
TerminalRun run_on_terminal(const std::vector<std::string>& arguments, const std::optional<std::string>& answer,
                            const std::filesystem::path& out_file) {
  // Everything the child needs is made before the fork: after it, in a
  // process with threads, only calls that are safe there.
  std::vector<std::string> words = {YZ_APP_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = out_file.string();

  TerminalRun run;
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    ::close(fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  bool answered = true;
  if (answer) {
    answered = read_screen(terminal, run.screen, "[y/N] ");
    const std::string typed = *answer + "\n";
    if (answered) answered = ::write(terminal, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
  }
  read_screen(terminal, run.screen, "");
  if (!answered) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class AllowanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    test::write_file(dir_.path() / "RegistrationKey.txt",
                     std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
    test::write_file(article_, kArticle);
  }

  // This month, the account has billed all but `left` characters of the
  // standard tier's 50,000.
  void bill_all_but(std::int64_t left) {
    HistoryStore store(history_file_path(dir_.path()));
    HistoryEntry entry;
    entry.time = std::time(nullptr);
    entry.app_id = kAppId;
    entry.tier = "standard";
    entry.route = "zh,en,zh";
    entry.engine = "baidu";
    entry.article = "早先的文章";
    entry.result = "早先的结果";
    entry.billed_chars = 50'000 - left;
    ASSERT_TRUE(store.add(entry).status.ok);
  }

  std::vector<std::string> settings() const {
    return {"--config-dir", dir_.path().string(), "--translate-url", api_.endpoint_url(), "--tier", "standard"};
  }

  std::string settings_text() const {
    std::string text;
    for (const std::string& word : settings()) text += test::shell_quoted(word) + " ";
    return text;
  }

  FakeTranslateApi api_{kAppId, kSecret};
  test::TempDir dir_;
  const std::filesystem::path article_ = dir_.path() / "article.txt";
  const std::filesystem::path out_ = dir_.path() / "result.txt";
};

TEST_F(AllowanceTest, WhereNobodyCanAnswerItSaysSoAndGoesOn) {
  bill_all_but(10);
  const std::string program = test::shell_quoted(YZ_APP_BINARY) + " " + settings_text();
  const struct {
    const char* what;
    std::string arguments;
    std::optional<std::string> input;
    const char* why;
  } cases[] = {
      {"the article on standard input", "rewrite", std::string(kArticle), "文章从标准输入读取，无法在那里回答"},
      {"a file, and no terminal", "rewrite " + test::shell_quoted(article_.string()), std::nullopt,
       "没有在终端上运行，无人可以回答"},
  };
  int sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProgramResult result = test::run_program(program + c.arguments, dir_.path(), c.input);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, kResult);
    // The first line: the estimate, this month's use (the runs before add
    // to it), then why nobody is asked and what happens.
    const std::string first_line = result.err.substr(0, result.err.find('\n') + 1);
    EXPECT_EQ(first_line.rfind("yanzhou: 本次改写预计计费约 26 字符，本月已用 ", 0), 0u) << first_line;
    const std::string ending =
        std::string(" / 50,000 字符，将超出免费额度。") + c.why + "，改写照常进行，超出的部分按量计费。\n";
    EXPECT_TRUE(first_line.ends_with(ending)) << first_line;
    EXPECT_EQ(result.err.find("是否继续"), std::string::npos);
    EXPECT_EQ(api_.request_count(), sent += 2);
  }
}

TEST_F(AllowanceTest, OnATerminalItAsksAndSendsOnlyOnYes) {
  bill_all_but(10);
  std::vector<std::string> arguments = settings();
  arguments.insert(arguments.end(), {"rewrite", article_.string()});
  const struct {
    const char* answer;
    bool goes_on;
  } cases[] = {{"n", false}, {"", false}, {"no", false}, {"y", true}, {"是", true}};
  int sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("answer: ") + c.answer);
    const TerminalRun run = run_on_terminal(arguments, std::string(c.answer), out_);
    EXPECT_NE(run.screen.find("yanzhou: 本次改写预计计费约 26 字符，本月已用 "), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("将超出免费额度，超出的部分按量计费。是否继续？[y/N] "), std::string::npos) << run.screen;
    if (c.goes_on) {
      EXPECT_EQ(run.exit_code, 0) << run.screen;
      EXPECT_EQ(test::read_file(out_), kResult);
      sent += 2;
    } else {
      EXPECT_EQ(run.exit_code, 1) << run.screen;
      EXPECT_NE(run.screen.find("yanzhou: 已取消，没有发送任何内容"), std::string::npos) << run.screen;
      EXPECT_EQ(test::read_file(out_), "");
    }
    EXPECT_EQ(api_.request_count(), sent);
  }
}

TEST_F(AllowanceTest, WithinTheAllowanceNothingIsAsked) {
  bill_all_but(1000);
  std::vector<std::string> arguments = settings();
  arguments.insert(arguments.end(), {"rewrite", article_.string()});
  const TerminalRun run = run_on_terminal(arguments, std::nullopt, out_);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(run.screen.find("免费额度"), std::string::npos) << run.screen;
  EXPECT_EQ(test::read_file(out_), kResult);
  EXPECT_EQ(api_.request_count(), 2);
}

}  // namespace
}  // namespace yz
