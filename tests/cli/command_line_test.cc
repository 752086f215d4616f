// The yanzhou program end to end: the rewrite command against the local fake
// API, exit codes, input encodings and help.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/program_run.h"
#include "text/code_page.h"

namespace yz {
namespace {

// The same AppID and secret go to the fake (api_) and into RegistrationKey.txt, so requests from
// the program are accepted.
constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

using RunResult = test::ProgramResult;

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    test::write_file(dir_.path() / "RegistrationKey.txt",
                     std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
  }

  // Runs the program with `arguments` (already shell-quoted), the input on
  // standard input, and the settings pointing at the temporary folder and
  // the fake API unless `plain`.
  RunResult run(const std::string& arguments, const std::string& input = "", bool plain = false) {
    // A `plain` run passes neither the config folder nor the fake's URL; only --help and --version
    // use it.
    std::string settings =
        plain ? "" : " --config-dir '" + dir_.path().string() + "' --translate-url " + api_.endpoint_url();
    return test::run_program(test::shell_quoted(YZ_APP_BINARY) + settings + " " + arguments, dir_.path(), input);
  }

  // Drops trailing line breaks, then keeps what follows the last remaining one: "a\nb\n\n" gives
  // "b". Text without a break is returned whole, and text made only of breaks gives "".
  static std::string last_line(const std::string& text) {
    std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
  }

  FakeTranslateApi api_{kAppId, kSecret};
  test::TempDir dir_;
};

// Each case goes through standard input or a file. The result always uses "\n" line breaks,
// whatever the article's encoding, BOM or CRLF.
TEST_F(CommandLineTest, RewritesUtf8AndGbkInput) {
  struct Case {
    const char* what;
    std::string input;
    bool from_file;
    bool final_break;  // the result ends in a line break where the article does
  };
  const Case cases[] = {
      {"UTF-8 on standard input", "我们的文章\n非常好\n", false, true},
      {"UTF-8 with a BOM and CRLF", "\xEF\xBB\xBF我们的文章\r\n非常好", false, false},
      {"GBK on standard input", utf8_to_gbk("我们的文章\r\n非常好\r\n"), false, true},
      {"a UTF-8 file", "我们的文章\n非常好", true, false},
      {"a GBK file", utf8_to_gbk("我们的文章\n非常好"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult result;
    if (c.from_file) {
      test::write_file(dir_.path() / "article.txt", c.input);
      result = run("rewrite '" + (dir_.path() / "article.txt").string() + "'");
    } else {
      result = run("rewrite", c.input);
    }
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, c.final_break ? "咱们的文稿\n十分好\n" : "咱们的文稿\n十分好");
    // 10 + 6 bytes of text and one or two line breaks of two bytes.
    EXPECT_EQ(last_line(result.err), c.final_break ? "伪原创：10字" : "伪原创：9字");
    // The service trims lines and drops blank ones: the query holds the
    // lines alone, and the layout is put back afterwards.
    EXPECT_EQ(api_.last_request().field("q"), "EN<我们的文章>\nEN<非常好>");
  }
}

// --config-dir comes after the command, and the service URL comes only from YANZHOU_TRANSLATE_URL.
TEST_F(CommandLineTest, OptionsMayFollowTheCommandAndComeFromTheEnvironment) {
  test::write_file(dir_.path() / "in.txt", "你好\n");
  RunResult result =
      test::run_program("YANZHOU_TRANSLATE_URL=" + api_.endpoint_url() + " " + test::shell_quoted(YZ_APP_BINARY) +
                            " rewrite --config-dir " + test::shell_quoted(dir_.path().string()),
                        dir_.path(), test::read_file(dir_.path() / "in.txt"));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "你好\n");
  EXPECT_EQ(api_.request_count(), 2);
}

TEST_F(CommandLineTest, EmptyArticleIsRefusedWithoutARequest) {
  // A blank line and a line holding only an ideographic space count as empty. The refusal reports
  // error code 54000 even though no request is sent.
  RunResult result = run("rewrite", "\n\u3000\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("错误代码: 54000"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("文章是否为空"), std::string::npos) << result.err;
  EXPECT_EQ(api_.request_count(), 0);
}

TEST_F(CommandLineTest, FailedPassExitsOneWithTheErrorLines) {
  // The wrong secret makes the fake answer with error 54001, which the program reports as exit 1
  // with nothing on standard output.
  test::write_file(dir_.path() / "RegistrationKey.txt", "{\"AppID\":\"20240001\",\"SecretKey\":\"wrong\"}");
  RunResult result = run("rewrite", "你好");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("错误代码: 54001\n错误信息: Invalid Sign\n"), std::string::npos) << result.err;
}

TEST_F(CommandLineTest, UsageErrorsAndUnreadableFilesExitTwo) {
  // In order: a missing file, a folder, an unknown option, a --service-base-url without a trailing
  // slash, and two files without --out-dir.
  const std::string cases[] = {
      "rewrite '" + (dir_.path() / "missing.txt").string() + "'",
      "rewrite '" + dir_.path().string() + "'",  // a folder
      "--no-such-option",
      "--service-base-url http://127.0.0.1:1/no-slash",
      "rewrite a.txt b.txt",
  };
  for (const std::string& arguments : cases) {
    RunResult result = run(arguments);
    EXPECT_EQ(result.exit_code, 2) << arguments;
    EXPECT_EQ(result.out, "") << arguments;
    // One line of explanation.
    EXPECT_FALSE(result.err.empty()) << arguments;
    // The only line break is the last character, so the explanation is a single line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << arguments << ": " << result.err;
  }
  EXPECT_EQ(api_.request_count(), 0);
}

// Runs the program through the shell with exactly `redirections` for its
// standard streams (standard error always goes to a file).
RunResult run_with(const test::TempDir& dir, const std::string& settings, const std::string& arguments,
                   const std::string& redirections) {
  // `redirections` are added to the shell command as they stand, so each test chooses the child's
  // standard streams itself; nothing is fed on standard input.
  return test::run_program_redirected(
      test::shell_quoted(YZ_APP_BINARY) + " " + settings + " " + arguments + " " + redirections, dir.path());
}

TEST_F(CommandLineTest, InputThatCannotBeTakenExitsTwoWithOneLine) {
  const std::string chinese = "我们的文章";
  const std::string utf16 = std::string("\xFF\xFE\x11\x62\xEC\x4E", 6);  // 我们, UTF-16 LE
  struct Case {
    const char* what;
    std::string input;
    const char* reason;
  };
  const Case cases[] = {
      {"UTF-16 without a mark", std::string("a\0b\0", 4), "零字节"},
      {"a zero byte inside", std::string("前\0后", 7), "零字节"},
      {"UTF-8 cut mid-character", chinese.substr(0, chinese.size() - 2), "最后一个字符不完整"},
      {"binary", "\x89PNG\r\n\x1A\n\xFF\xFF\xFF", "也不是 GBK"},
      {"over two million characters", std::string(2'000'001, 'a'), "2000000 字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool from_file : {false, true}) {
      RunResult result;
      if (from_file) {
        test::write_file(dir_.path() / "article.txt", c.input);
        result = run("rewrite '" + (dir_.path() / "article.txt").string() + "'");
      } else {
        result = run("rewrite", c.input);
      }
      EXPECT_EQ(result.exit_code, 2) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
  }
  // None of the ten refused runs reached the fake.
  EXPECT_EQ(api_.request_count(), 0);

  // UTF-16 with its mark is taken.
  RunResult taken = run("rewrite", utf16);
  EXPECT_EQ(taken.exit_code, 0) << taken.err;
  EXPECT_EQ(taken.out, "咱们");  // no line break after the article's last line, none after the result's
}

TEST_F(CommandLineTest, UnreadableStandardInputExitsTwo) {
  const std::string settings = "--config-dir '" + dir_.path().string() + "' --translate-url " + api_.endpoint_url();
  // Standard output goes to a file, because run_with sets no stream except those named in
  // `redirections`.
  const std::string out = "> '" + (dir_.path() / "stdout").string() + "'";
  const struct {
    const char* what;
    std::string redirections;
    const char* reason;
  } cases[] = {
      {"a folder", "< '" + dir_.path().string() + "' " + out, "这是文件夹，不是文件"},
      {"closed", "<&- " + out, "文件描述符无效（已关闭）"},
  };
  for (const auto& c : cases) {
    RunResult result = run_with(dir_, settings, "rewrite", c.redirections);
    EXPECT_EQ(result.exit_code, 2) << c.what << ": " << result.err;
    EXPECT_EQ(result.err, std::string("yanzhou: 无法读取标准输入：") + c.reason + "\n") << c.what;
  }
  EXPECT_EQ(api_.request_count(), 0);
}

TEST_F(CommandLineTest, FailedWriteOfTheResultExitsOne) {
  const std::string settings = "--config-dir '" + dir_.path().string() + "' --translate-url " + api_.endpoint_url();
  test::write_file(dir_.path() / "article.txt", "你好");
  const std::string article = "'" + (dir_.path() / "article.txt").string() + "'";
  const struct {
    const char* what;
    std::string redirections;
    const char* reason;
  } cases[] = {
      {"a full device", "> /dev/full", "磁盘空间不足"},
      {"closed", ">&-", "文件描述符无效（已关闭）"},
  };
  for (const auto& c : cases) {
    RunResult result = run_with(dir_, settings, "rewrite " + article, c.redirections);
    EXPECT_EQ(result.exit_code, 1) << c.what << ": " << result.err;
    EXPECT_EQ(result.err, std::string("yanzhou: 无法写出结果：") + c.reason + "\n") << c.what;
  }
}

TEST_F(CommandLineTest, UnreadableCredentialsFileIsNamedAndNothingIsSent) {
  // A JSON array where an object is expected.
  const std::string broken = "[\"" + std::string(kAppId) + "\",\"" + kSecret + "\"]";
  test::write_file(dir_.path() / "RegistrationKey.txt", broken);
  RunResult result = run("rewrite", "你好");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  const std::string line = "RegistrationKey.txt 无法读取：内容是JSON数组，不是对象\n";
  // The reason is printed both as the first line and again after "错误信息: ".
  EXPECT_EQ(result.err.substr(0, line.size()), line) << result.err;
  EXPECT_NE(result.err.find("错误信息: " + line), std::string::npos) << result.err;
  EXPECT_EQ(api_.request_count(), 0);
  // The unreadable file is left in place with its content unchanged.
  EXPECT_EQ(test::read_file(dir_.path() / "RegistrationKey.txt"), broken);
}

TEST_F(CommandLineTest, HelpAndVersion) {
  // Plain runs: help and version need neither the config folder nor the service.
  RunResult help = run("--help", "", true);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("rewrite [文件]"), std::string::npos);
  RunResult version = run("--version", "", true);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "yanzhou 2.36\n");
}

}  // namespace
}  // namespace yz
