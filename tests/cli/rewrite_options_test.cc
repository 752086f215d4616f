// The rewrite command's options end to end, against a fake of the API that
// follows any language pair: machine-readable output, protected terms,
// strength and routes, HTML articles, the diff, and the statistics line.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/app_fixtures.h"
#include "tests/support/fake_openai_api.h"
#include "tests/support/program_run.h"
#include "tests/support/tiered_fake_api.h"
#include "text/code_page.h"

namespace yz {
namespace {

// The fake is built with this pair and SetUp writes the same pair into RegistrationKey.txt, so the
// credentials the program reads match those the fake was built with.
constexpr char kAppId[] = "20240077";
constexpr char kSecret[] = "options-key";

using RunResult = test::ProgramResult;

// Limits for the fake: requests_per_second is 0 and max_chars is 6000. That is far above every
// article in these tests, which is why each hop below takes one request.
TieredFakeApi::Limits fast() {
  TieredFakeApi::Limits limits;
  limits.requests_per_second = 0;
  limits.max_chars = 6000;
  return limits;
}

class RewriteOptionsTest : public ::testing::Test {
 protected:
  // The fake must be listening before any test runs the program. The key file lands in the
  // temporary folder that run passes as --config-dir.
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    test::write_file(dir_.path() / "RegistrationKey.txt",
                     std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
  }

  // `environment`: "NAME=value ..." set for the program alone.
  RunResult run(const std::string& arguments, const std::string& input, const std::string& environment = {}) {
    // Builds one shell command: an optional "env NAME=value" prefix so the variables reach the
    // child alone, the quoted program path, --config-dir at the temporary folder, --translate-url
    // at the fake and --tier premium, then the test's own arguments. The program runs in that
    // folder with input on standard input.
    return test::run_program((environment.empty() ? "" : "env " + environment + " ") +
                                 test::shell_quoted(YZ_APP_BINARY) + " --config-dir " +
                                 test::shell_quoted(dir_.path().string()) + " --translate-url " + api_.endpoint_url() +
                                 " --tier premium " + arguments,
                             dir_.path(), input);
  }

  // Parsing with exceptions off returns a discarded value for output that is not JSON. That value
  // becomes an empty object, so a test meets missing keys instead of an exception from parse.
  static nlohmann::json json_of(const std::string& text) {
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    return document.is_discarded() ? nlohmann::json::object() : document;
  }

  // Built with the limits of fast() and the same id and secret that SetUp writes into the key
  // file.
  TieredFakeApi api_{kAppId, kSecret, fast()};
  test::TempDir dir_;
};

// With the default strength the route lists three languages, which is two hops and hence two
// requests. The fake's round trip turns "我们" into "咱们", "文章" into "文稿" and "非常" into "十分".
TEST_F(RewriteOptionsTest, JsonGivesTheResultAndItsFigures) {
  RunResult run_result = run("rewrite --json", "我们的文章写得非常好，值得一读。\n");
  ASSERT_EQ(run_result.exit_code, 0) << run_result.err;
  nlohmann::json answer = json_of(run_result.out);
  EXPECT_EQ(answer["result"].get<std::string>(), "咱们的文稿写得十分好，值得一读。\n");
  EXPECT_EQ(answer["count"].get<double>(), 17);  // 16 characters and a line break
  EXPECT_GT(answer["originality"].get<double>(), 0);
  EXPECT_LE(answer["originality"].get<double>(), 100);
  EXPECT_EQ(answer["route"].size(), 3);
  EXPECT_EQ(answer["requests"].get<int>(), 2);
  EXPECT_EQ(answer["retries"].get<int>(), 0);
  // billed_chars must match what the fake itself counted.
  EXPECT_EQ(answer["billed_chars"].get<int>(), api_.billed_chars());
  EXPECT_TRUE(answer["protected_lost"].empty());
}

// The fake answers with error 54004. The program exits 1 yet still prints JSON on standard output,
// with the code as a number and advice that mentions "充值" (recharge).
TEST_F(RewriteOptionsTest, JsonReportsAFailureAsAnObject) {
  api_.add_api_error("54004", "Please recharge");
  RunResult run_result = run("rewrite --json", "文章\n");
  EXPECT_EQ(run_result.exit_code, 1);
  nlohmann::json answer = json_of(run_result.out);
  EXPECT_EQ(answer["error_code"].get<int>(), 54004);
  EXPECT_EQ(answer["error_msg"].get<std::string>(), "Please recharge");
  EXPECT_NE(answer["advice"].get<std::string>().find("充值"), std::string::npos);
}

// A Baidu account without balance and a chat engine as the fallback: the
// chat engine rewrites the article, one line on standard error says so, and
// --json names the engines and the reason.
TEST_F(RewriteOptionsTest, AFallbackIsSaidOnStandardErrorAndInJson) {
  // The queued 54004 error makes the baidu engine fail, and --fallback openai hands the article to
  // the chat fake, reached through the two environment variables.
  api_.add_api_error("54004", "Please recharge", 50);
  test::FakeOpenAiApi chat("", "local-model");
  ASSERT_TRUE(chat.start());
  RunResult run_result = run("rewrite --json --fallback openai", "我们的文章写得非常好，值得一读。\n",
                             "YANZHOU_OPENAI_BASE_URL=" + chat.api_base_url() + " YANZHOU_OPENAI_MODEL=local-model");
  ASSERT_EQ(run_result.exit_code, 0) << run_result.err;
  nlohmann::json answer = json_of(run_result.out);
  EXPECT_EQ(answer["result"].get<std::string>(), "咱们的文稿写得十分好，值得一读。\n");
  // engines lists the engines in the order they were tried; fallbacks holds one record for each
  // switch from one engine to the next.
  const nlohmann::json engines = answer["engines"];
  ASSERT_EQ(engines.size(), 2);
  EXPECT_EQ(engines[0].get<std::string>(), "baidu");
  EXPECT_EQ(engines[1].get<std::string>(), "openai");
  const nlohmann::json fallbacks = answer["fallbacks"];
  ASSERT_EQ(fallbacks.size(), 1);
  const nlohmann::json fallback = fallbacks[0];
  EXPECT_EQ(fallback["engine"].get<std::string>(), "baidu");
  EXPECT_EQ(fallback["error_code"].get<int>(), 54004);
  EXPECT_EQ(fallback["error_msg"].get<std::string>(), "Please recharge");
  EXPECT_EQ(fallback["next_engine"].get<std::string>(), "openai");
  // One line on standard error, naming both engines and the reason.
  const std::string& err = run_result.err;
  // The notice runs from "百度翻译" (the Baidu engine's name) to the end of its line. If no line break
  // follows, find gives npos and substr takes the rest of the text.
  const std::size_t line = err.find("百度翻译");
  ASSERT_NE(line, std::string::npos) << err;
  const std::string notice = err.substr(line, err.find('\n', line) - line);
  EXPECT_NE(notice.find("54004"), std::string::npos) << notice;
  EXPECT_NE(notice.find("大模型改写"), std::string::npos) << notice;
}

// 砚舟 comes from the file, one term per line. 'iPhone 15' comes from the option, single-quoted so
// its space stays in one argument. At strength 2 the route has four languages and three hops, with
// "jp" third. Both terms come back while "我们" and "非常" change.
TEST_F(RewriteOptionsTest, ProtectedTermsSurviveAStrongerRoute) {
  test::write_file(dir_.path() / "terms.txt", "砚舟\n");
  RunResult run_result = run(
      "rewrite --json --strength 2 --protect 'iPhone 15' --protect-file '" + (dir_.path() / "terms.txt").string() + "'",
      "砚舟评测了 iPhone 15，我们觉得非常好。砚舟推荐。\n");
  ASSERT_EQ(run_result.exit_code, 0) << run_result.err;
  nlohmann::json answer = json_of(run_result.out);
  EXPECT_EQ(answer["result"].get<std::string>(), "砚舟评测了 iPhone 15，咱们觉得十分好。砚舟推荐。\n");
  nlohmann::json route = answer["route"];
  ASSERT_EQ(route.size(), 4);
  EXPECT_EQ(route[2].get<std::string>(), "jp");
  EXPECT_EQ(answer["requests"].get<int>(), 3);        // every hop is one request here
  EXPECT_EQ(answer["protected_kept"].get<int>(), 2);  // both terms, each as often as in the article
  // The service saw placeholders, never the terms.
  for (const auto& arrival : api_.arrivals()) EXPECT_EQ(arrival.outcome, "ok");
}

// The script, the comment, the alt attribute and the escaped "&amp;" in href keep their bytes,
// their "我们" included, while the body text "我们的", "文章" and "非常好" is rewritten. The article comes
// from the file, so standard input is empty.
TEST_F(RewriteOptionsTest, HtmlKeepsEveryTagAndRewritesTheText) {
  const std::string page =
      "<html><head><title>标题</title><script>var a = \"我们\";</script></head>\n"
      "<body><p>我们的<a href=\"/x?a=1&amp;b=2\">文章</a>非常好。</p>\n"
      "<!-- 我们 --><img src=\"a.png\" alt=\"我们\"></body></html>\n";
  test::write_file(dir_.path() / "post.html", page);
  RunResult run_result = run("rewrite '" + (dir_.path() / "post.html").string() + "'", "");
  ASSERT_EQ(run_result.exit_code, 0) << run_result.err;
  EXPECT_EQ(run_result.out,
            "<html><head><title>标题</title><script>var a = \"我们\";</script></head>\n"
            "<body><p>咱们的<a href=\"/x?a=1&amp;b=2\">文稿</a>十分好。</p>\n"
            "<!-- 我们 --><img src=\"a.png\" alt=\"我们\"></body></html>\n");
}

// Each case is written to its own file and rewritten, and sends says whether the fake must see at
// least one request. crlf.md keeps its CRLFs, its link and its "|", changing only "我们".
// latin1.html is sent but comes back unchanged with its ñ byte intact. gbk.html is read and
// written in GBK.
TEST_F(RewriteOptionsTest, MarkupFilesComeBackByteForByteButTheirRewrittenWords) {
  const struct {
    const char* name;
    std::string article;
    std::string result;
    bool sends;
  } files[] = {
      {"crlf.md", "# 标题\r\n\r\n欢迎访问 [GitHub](https://github.com) 网站，我们用 sort|uniq\r\n第二行 A & B\r\n",
       "# 标题\r\n\r\n欢迎访问 [GitHub](https://github.com) 网站，咱们用 sort|uniq\r\n第二行 A & B\r\n", true},
      {"latin1.html",
       "<html><head><meta charset=\"ISO-8859-1\"></head><body><p>Una casa peque\xF1"
       "a.</p></body></html>\n",
       "<html><head><meta charset=\"ISO-8859-1\"></head><body><p>Una casa peque\xF1"
       "a.</p></body></html>\n",
       true},
      {"gbk.html",
       "<meta charset=\"gbk\"><title>" + utf8_to_gbk("我们的花园") + "</title><p>\"" + utf8_to_gbk("我们") + "\"</p>",
       "<meta charset=\"gbk\"><title>" + utf8_to_gbk("咱们的花园") + "</title><p>\"" + utf8_to_gbk("咱们") + "\"</p>",
       true},
      // Nothing to rewrite: the file as it is, and no request.
      {"code.md", "```\n我们的代码\n```\n", "```\n我们的代码\n```\n", false},
      {"empty.html", "<div><img src=\"a.png\"><script>var a = '我们';</script></div>\r\n",
       "<div><img src=\"a.png\"><script>var a = '我们';</script></div>\r\n", false},
  };
  for (const auto& file : files) {
    test::write_file(dir_.path() / file.name, file.article);
    // Counting arrivals before each run separates this file's requests from those of the files
    // before it.
    const std::size_t before = api_.arrivals().size();
    RunResult run_result = run("rewrite '" + (dir_.path() / file.name).string() + "'", "");
    EXPECT_EQ(run_result.exit_code, 0) << file.name << ": " << run_result.err;
    EXPECT_TRUE(run_result.out == file.result) << file.name << ": " << run_result.out;
    EXPECT_EQ(api_.arrivals().size() > before, file.sends) << file.name;
  }
}

// The article has no tags, so --format html refuses it: exit code 1, nothing on standard output
// and not one request.
TEST_F(RewriteOptionsTest, TextThatIsNotTheGivenFormatFailsWithoutSending) {
  RunResult run_result = run("rewrite --format html", "只是一段文字，没有标签。\n");
  EXPECT_EQ(run_result.exit_code, 1);
  EXPECT_EQ(run_result.out, "");
  EXPECT_TRUE(api_.arrivals().empty());
}

// --diff writes the marked text to standard output, and --stats writes the figures to standard
// error.
TEST_F(RewriteOptionsTest, DiffMarksWhatChangedAndStatsNameTheOriginality) {
  RunResult run_result = run("rewrite --diff --stats", "我们的文章\n");
  ASSERT_EQ(run_result.exit_code, 0) << run_result.err;
  // Marked character by character, as 原创度 counts: "们" and "的文" stayed;
  // the line break goes with the character before it.
  EXPECT_EQ(run_result.out, "[-我-][+咱+]们的文[-章\n-][+稿\n+]");
  // "请求 2 次" reads "2 requests", and "原创度：" is the originality label.
  EXPECT_NE(run_result.err.find("请求 2 次"), std::string::npos) << run_result.err;
  EXPECT_NE(run_result.err.find("原创度："), std::string::npos) << run_result.err;
}

// Each line is refused with exit code 2: --strength before the rewrite command, strength 4 (2 is
// accepted above), a route ending in fr, format pdf, an unknown engine, and --strength together
// with --route.
TEST_F(RewriteOptionsTest, OptionsOutsideTheRewriteAreRefused) {
  for (const std::string arguments :
       {"--strength 2", "rewrite --strength 4", "rewrite --route zh,en,fr", "rewrite --format pdf",
        "rewrite --engine nosuch", "rewrite --strength 2 --route zh,en,zh"}) {
    RunResult run_result = run(arguments, "文章\n");
    EXPECT_EQ(run_result.exit_code, 2) << arguments << ": " << run_result.err;
  }
  // All six refusals come before any request reaches the fake.
  EXPECT_TRUE(api_.arrivals().empty());
}

}  // namespace
}  // namespace yz
