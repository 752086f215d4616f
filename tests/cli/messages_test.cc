// What the real program says when it cannot do what it was asked: one line
// after "yanzhou: ", in Chinese. The only Latin words a message may hold are
// the program's own names (commands, options and their fixed values,
// environment variables, file names it uses), the path or value the user
// gave, and a few names of formats and protocols that have no Chinese.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "core/history_store.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/program_run.h"

namespace yz {
namespace {

constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

// Removes every occurrence of `word` from `text`.
void erase_all(std::string& text, const std::string& word) {
  if (word.empty()) return;
  for (std::size_t at; (at = text.find(word)) != std::string::npos;) text.erase(at, word.size());
}

// The Latin words of `message` that are none of the allowed ones.
std::vector<std::string> english_words(std::string message, const std::vector<std::string>& given) {
  std::vector<std::string> allowed = given;
  for (const OptionInfo& option : option_table()) {
    allowed.emplace_back(option.name);
    allowed.emplace_back(option.env);
    std::string choices(option.choices);
    for (std::size_t start = 0; start < choices.size();) {
      const std::size_t blank = std::min(choices.find(' ', start), choices.size());
      allowed.push_back(choices.substr(start, blank - start));
      start = blank + 1;
    }
  }
  for (const CommandInfo& command : command_table()) {
    allowed.emplace_back(command.name);
    for (const SubcommandInfo& sub : command.subcommands) allowed.emplace_back(sub.name);
  }
  for (const char* name : {"yanzhou", "RegistrationKey.txt", "history.sqlite3", "AppID", "https://", "http://", "UTF-8",
                           "UTF-16", "GBK", "IPv6"}) {
    allowed.emplace_back(name);
  }
  // Longest first, so that "--protect-file" goes before "--protect".
  std::sort(allowed.begin(), allowed.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& word : allowed) erase_all(message, word);
  // File paths the program was given or uses.
  message = std::regex_replace(message, std::regex("/[A-Za-z0-9_./-]*"), "");
  std::vector<std::string> words;
  const std::regex latin("[A-Za-z]{2,}");
  for (auto it = std::sregex_iterator(message.begin(), message.end(), latin); it != std::sregex_iterator(); ++it) {
    words.push_back(it->str());
  }
  return words;
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    std::filesystem::create_directory(keys_);
    test::write_file(keys_ / "RegistrationKey.txt",
                     std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
    std::filesystem::create_directory(empty_);
    std::filesystem::create_directory(damaged_);
    test::write_file(damaged_ / kHistoryFileName, "this is not a database " + std::string(5000, '#'));
    test::write_file(keys_ / "article.txt", "你好\n");
  }

  std::string path(const std::filesystem::path& p) const { return p.string(); }

  FakeTranslateApi api_{kAppId, kSecret};
  test::TempDir dir_;
  const std::filesystem::path keys_ = dir_.path() / "keys";        // a configuration folder with keys
  const std::filesystem::path empty_ = dir_.path() / "empty";      // one without
  const std::filesystem::path damaged_ = dir_.path() / "damaged";  // one with a damaged history
};

TEST_F(MessagesTest, FailuresAreToldInOneChineseLine) {
  const std::string keys =
      "--config-dir " + test::shell_quoted(path(keys_)) + " --translate-url " + api_.endpoint_url() + " ";
  const std::string article = test::shell_quoted(path(keys_ / "article.txt"));
  struct Case {
    std::string arguments;  // after the program, shell-quoted
    std::string input;      // on standard input
    int exit_code;
    std::string expected;                 // a part of the message
    std::vector<std::string> given = {};  // words of the user the message repeats
  };
  const std::vector<Case> cases = {
      {"--foo", "", 2, "未知的选项 --foo", {"--foo"}},
      {"frobnicate", "", 2, "未知的命令 frobnicate", {"frobnicate"}},
      {"--config-dir", "", 2, "需要一个值"},
      {"--json=1 quota", "", 2, "不带值"},
      {"history list", "", 2, "history 后面只能是", {"list"}},
      {"history show abc", "", 2, "需要一个记录编号", {"abc"}},
      {"quota extra", "", 2, "不带参数", {"extra"}},
      {"--screenshot x.png rewrite", "", 2, "只能用于 窗口"},
      {"history --out-dir o", "", 2, "--out-dir 只能用于 rewrite"},
      {"--tier gold quota", "", 2, "--tier 只能是", {"gold"}},
      {"--qps fast rewrite", "", 2, "每秒请求数", {"fast"}},
      {"--translate-url ftp://x rewrite", "", 2, "开头的网址", {"ftp://x"}},
      {"rewrite --strength 4", "", 2, "改写强度只能是 1、2 或 3"},
      {"rewrite --route zh,xx,zh", "", 2, "语言代码 xx 不在语言表中", {"xx"}},
      {"rewrite --strength 2 --route zh,en,zh", "", 2, "不能同时使用", {"zh,en,zh"}},
      {"rewrite --format pdf", "", 2, "--format 只能是", {"pdf"}},
      {"rewrite --engine nosuch", "", 2, "未知的翻译引擎", {"nosuch"}},
      {"rewrite a.txt b.txt", "", 2, "才能改写多个文件"},
      {"rewrite --protect-file " + test::shell_quoted(path(dir_.path() / "none.txt")), "", 2, "没有这个文件或文件夹"},
      {"serve --queue many", "", 2, "--queue 必须是", {"many"}},
      {keys + "serve --listen nowhere", "", 2, "--listen 必须是", {"nowhere"}},
      {keys + "serve --listen 0.0.0.0:0", "", 2, "必须设置令牌"},
      {keys + "rewrite " + test::shell_quoted(path(dir_.path())), "", 2, "这是文件夹，不是文件"},
      {keys + "rewrite " + test::shell_quoted(path(dir_.path() / "missing.txt")), "", 2, "没有这个文件或文件夹"},
      {keys + "rewrite", std::string("前\0后", 7), 2, "二进制数据"},
      {keys + "rewrite", "\x89PNG\r\n\x1A\n\xFF\xFF\xFF", 2, "也不是 GBK"},
      {keys + "rewrite " + article + " > /dev/full", "", 1, "无法写出结果：磁盘空间不足"},
      {"--config-dir " + test::shell_quoted(path(empty_)) + " rewrite", "你好", 2, "尚未填写 AppID 和密钥"},
      {"--config-dir " + test::shell_quoted(path(empty_)) + " quota", "", 1, "中没有 AppID"},
      {"--config-dir " + test::shell_quoted(path(empty_)) + " history show 99999", "", 1,
       "没有编号为 99999 的历史记录"},
      {"--config-dir " + test::shell_quoted(path(damaged_)) + " history", "", 1, "不是历史数据库"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // In braces, so that a redirection among the arguments wins over the
    // test's own.
    const test::ProgramResult result =
        test::run_program("{ " + test::shell_quoted(YZ_APP_BINARY) + " " + c.arguments + "; }", dir_.path(), c.input);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.rfind("yanzhou: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "more than one line: " << result.err;
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
    EXPECT_EQ(english_words(result.err, c.given), std::vector<std::string>{}) << result.err;
  }
}

TEST(MessagesCheckTest, FindsTheEnglishWordsOfAMessage) {
  // The check above, on messages it must refuse and pass.
  EXPECT_EQ(english_words("yanzhou: unknown option --foo", {}), (std::vector<std::string>{"unknown", "option", "foo"}));
  EXPECT_EQ(english_words("yanzhou: 无法读取 /tmp/x/a.txt：Is a directory", {}),
            (std::vector<std::string>{"Is", "directory"}));
  EXPECT_EQ(english_words("yanzhou: --protect-file 只能用于 rewrite、history show（环境变量 YANZHOU_TIER）", {}),
            std::vector<std::string>{});
  EXPECT_EQ(english_words("yanzhou: --tier 只能是 standard、advanced、premium 或 custom：gold", {"gold"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace yz
