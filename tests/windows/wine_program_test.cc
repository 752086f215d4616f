// The Windows program under wine, driven from Linux like a user would: the
// fakes of the services and the client run here, the program in wine.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/sample_article.h"
#include "tests/support/serve_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiered_fake_api.h"

namespace yz {
namespace {

namespace fs = std::filesystem;
using test::ProgramResult;

constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

// A Linux path as the Windows program sees it (wine's Z: drive is /).
std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

std::size_t characters(const std::string& utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

class WineProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The standard tier: one request a second, 1,000 characters each.
    TieredFakeApi::Limits standard;
    standard.requests_per_second = 1;
    standard.max_chars = 1000;
    api_ = std::make_unique<TieredFakeApi>(kAppId, kSecret, standard);
    ASSERT_TRUE(api_->start());
  }

  fs::path credentials_path() const { return config_.path() / "RegistrationKey.txt"; }

  void write_keys(const fs::path& file) const {
    test::write_file(file, std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
  }
  void write_keys() const { write_keys(credentials_path()); }

  // `wine yanzhou.exe --config-dir <folder> --translate-url <fake> ARGS`
  // with `input` on standard input.
  ProgramResult run(const std::string& arguments, const std::string& input = "") {
    return run_in_environment("", "--config-dir " + test::shell_quoted(windows_path(config_.path())) + " " + arguments,
                              input);
  }

  // `ENVIRONMENT wine yanzhou.exe --translate-url <fake> ARGS`.
  ProgramResult run_in_environment(const std::string& environment, const std::string& arguments,
                                   const std::string& input = "") {
    const std::string command = environment + " " + test::shell_quoted(YZ_WINE) + " " +
                                test::shell_quoted(YZ_WINDOWS_PROGRAM) + " --translate-url " +
                                test::shell_quoted(api_->endpoint_url()) + " " + arguments;
    return test::run_program(command, io_.path(), input);
  }

  std::unique_ptr<TieredFakeApi> api_;
  test::TempDir config_;
  test::TempDir io_;
  test::TempDir work_;
};

TEST_F(WineProgramTest, RewritesA3000CharacterArticleWithinTheStandardTier) {
  write_keys();
  const std::string article = test::chinese_article(3000);
  const fs::path input = work_.path() / "文章.txt";
  test::write_file(input, article);
  const ProgramResult result = run("rewrite " + test::shell_quoted(windows_path(input)));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The fake's round trip gives the article back with its word swaps.
  EXPECT_NE(result.out.find("咱们"), std::string::npos);
  EXPECT_EQ(result.out.find("我们"), std::string::npos);
  EXPECT_EQ(result.out.find('~'), std::string::npos);
  EXPECT_NEAR(static_cast<double>(characters(result.out)), static_cast<double>(characters(article)),
              characters(article) * 0.05);
  // Paragraphs keep their line ends as they were (no CRLF from text mode).
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
  // Within the tier: no request was too long, and the rate limiter kept
  // the program to one a second.
  EXPECT_EQ(api_->refused_for_length(), 0);
  EXPECT_EQ(api_->refused_for_rate(), 0);
  EXPECT_LE(api_->busiest_second(), 1);
  EXPECT_GE(api_->arrivals().size(), 6u);  // 3,000 characters in pieces of 1,000, there and back
}

TEST_F(WineProgramTest, CredentialsKeepABrokenFileAsideAndSaveTheNewKeys) {
  const std::string broken = "[\"old\"]";
  test::write_file(credentials_path(), broken);
  const ProgramResult saved = run("credentials", std::string(kAppId) + "\r\n" + kSecret + "\r\n");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(test::read_file(credentials_path().string() + ".bak"), broken);
  const std::string file = test::read_file(credentials_path());
  EXPECT_NE(file.find(kAppId), std::string::npos) << file;
  EXPECT_NE(file.find(kSecret), std::string::npos) << file;
  EXPECT_EQ(saved.out.find(kSecret), std::string::npos);
  // And the saved keys work.
  const fs::path input = work_.path() / "short.txt";
  test::write_file(input, "我们的文章。\n");
  const ProgramResult rewritten = run("rewrite " + test::shell_quoted(windows_path(input)));
  EXPECT_EQ(rewritten.exit_code, 0) << rewritten.err;
  EXPECT_EQ(rewritten.out, "咱们的文稿。\n");
}

// A user named 张伟 has his configuration folder under
// C:\Users\张伟\AppData\Roaming: the keys are read from a folder of a
// Chinese name given in YANZHOU_CONFIG_DIR, and the history is kept there.
TEST_F(WineProgramTest, RewritesWithAConfigurationFolderOfAChineseName) {
  const fs::path folder = work_.path() / fs::path(u8"配置 砚舟");
  ASSERT_TRUE(fs::create_directory(folder));
  write_keys(folder / "RegistrationKey.txt");
  const fs::path input = work_.path() / "short.txt";
  test::write_file(input, "我们的文章。\n");
  const ProgramResult result = run_in_environment("YANZHOU_CONFIG_DIR=" + test::shell_quoted(windows_path(folder)),
                                                  "rewrite " + test::shell_quoted(windows_path(input)));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "咱们的文稿。\n");
  std::error_code error;
  EXPECT_TRUE(fs::is_regular_file(folder / "history.sqlite3", error)) << result.err;
  EXPECT_FALSE(fs::exists(config_.path() / "history.sqlite3", error));
}

TEST_F(WineProgramTest, ServeAnswersCurlFromLinux) {
  if (std::string(YZ_CURL).empty()) GTEST_SKIP() << "curl is not installed";
  write_keys();
  test::ServeProcess server(YZ_WINE,
                            {YZ_WINDOWS_PROGRAM, "--config-dir", windows_path(config_.path()), "--translate-url",
                             api_->endpoint_url(), "serve", "--listen", "127.0.0.1:0"},
                            {}, (work_.path() / "serve.err").string());
  const std::optional<int> port = server.wait_for_port(std::chrono::seconds(60));
  ASSERT_TRUE(port) << server.err_text();
  const std::string base = "http://127.0.0.1:" + std::to_string(*port);
  const ProgramResult health =
      test::run_program(test::shell_quoted(YZ_CURL) + " -sS " + test::shell_quoted(base + "/api/health"), io_.path());
  EXPECT_EQ(health.exit_code, 0) << health.err;
  EXPECT_NE(health.out.find("ok"), std::string::npos) << health.out;

  const ProgramResult rewritten = test::run_program(test::shell_quoted(YZ_CURL) + " -sS --data-urlencode " +
                                                        test::shell_quoted("content=我们的文章非常清楚。") +
                                                        " -d format=text " + test::shell_quoted(base + "/api/rewrite"),
                                                    io_.path());
  EXPECT_EQ(rewritten.exit_code, 0) << rewritten.err;
  EXPECT_EQ(rewritten.out, "咱们的文稿十分清楚。");

  // A path the server does not know is refused as such.
  const ProgramResult wrong = test::run_program(
      test::shell_quoted(YZ_CURL) + " -sS -o /dev/null -w '%{http_code}' " + test::shell_quoted(base + "/nothing"),
      io_.path());
  EXPECT_EQ(wrong.out, "404");
}

}  // namespace
}  // namespace yz
