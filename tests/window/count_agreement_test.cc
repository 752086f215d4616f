// The count of a rewritten article, "伪原创：N字", is one number whichever
// front end shows it: the window's count label, `yanzhou rewrite --json`,
// `yanzhou serve` and the history entry all read it from the same report,
// for plain text and for HTML and Markdown (whose markup is not counted).
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/history_store.h"
#include "core/rewrite_service.h"
#include "core/ui_text.h"
#include "rewrite/article_format.h"
#include "tests/support/program_run.h"
#include "tests/support/serve_process.h"
#include "tests/support/tiered_fake_api.h"
#include "tests/window/window_test_support.h"
#include "text/code_page.h"
#include "text/line_breaks.h"
#include "window/controls.h"
#include "window/main_window.h"

namespace yz {
namespace {

using test::ManualTasks;
using test::RecordingClipboard;
using test::RecordingMessageBoxes;

// The same AppID and secret are given to TieredFakeApi and written into RegistrationKey.txt, so
// the signed requests of every front end are accepted.
constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

// One sample per format; `format` is passed as given to both `--format` parsing and the server's
// `type` field, so it must be a name both accept.
struct Article {
  const char* format;  // as --format and the server's type take it
  const char* file_name;
  const char* text;
};

// Each article becomes its own test case, named after its format. The HTML and Markdown samples
// carry tags and markup that the count must leave out.
const Article kArticles[] = {
    {"text", "a.txt", "我们的文章非常好。\n今天我们去公园。\n"},
    {"html", "a.html",
     "<html><head><title>x</title></head><body>\n<p>我们的<b>文章</b>非常好。</p>\n"
     "<div class=\"note\">今天我们去公园。</div>\n</body></html>\n"},
    {"markdown", "a.md", "# 我们的文章\n\n今天我们去**公园**，非常好。\n\n- 我们\n- 公园\n"},
};

// SetUp starts the API and writes the key file into one folder. Every helper below then runs one
// front end against that same folder and API, so all their history entries land in the same file.
class CountAgreementTest : public ::testing::TestWithParam<Article> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    test::write_file(dir_.path() / "RegistrationKey.txt",
                     std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
    settings_.config_dir = dir_.path().string();
    settings_.translate_url = api_.endpoint_url();
  }

  // Drives MainWindow directly over a WindowModel with recording boxes and ManualTasks. Start-up
  // tasks run before the options and text are set; the rewrite task runs after. Any message box
  // counts as a failure, and its text is printed. Returns the count label as UTF-8.
  std::string window_count(const Article& article) {
    auto client = std::make_shared<TranslateClient>(TranslateSettings{*settings_.translate_url});
    WindowModel model;
    RecordingMessageBoxes boxes;
    RecordingClipboard clipboard;
    ManualTasks tasks;
    MainWindow window(model, client, settings_, boxes, clipboard, tasks);
    window.on_created();
    tasks.run_all();
    RewriteRequest options;
    options.format = *parse_article_format(article.format);
    window.set_request_options(options);
    // The view hands the model its boxes with "\r\n" line breaks.
    model.set_utf8_text(control::kArticle, to_crlf(article.text));
    window.rewrite();
    tasks.run_all();
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : gbk_to_utf8(boxes.shown[0].text));
    return gbk_to_utf8(model.text(control::kCountLabel));
  }

  // Runs the real program with the same config folder and API. Returns count_text from its JSON
  // output, or "" when the output is not an object with that member, so a bad answer shows up as a
  // mismatch.
  std::string command_line_count(const Article& article) {
    const std::filesystem::path file = dir_.path() / article.file_name;
    test::write_file(file, article.text);
    test::ProgramResult run = test::run_program(
        test::shell_quoted(YZ_APP_BINARY) + " --config-dir " + test::shell_quoted(dir_.path().string()) +
            " --translate-url " + api_.endpoint_url() + " rewrite --json " + test::shell_quoted(file.string()),
        io_.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    nlohmann::json answer = nlohmann::json::parse(run.out, nullptr, false);
    return answer.is_object() && answer.contains("count_text") ? answer["count_text"].get<std::string>() : "";
  }

  // `serve` listens on port 0, so a free port is chosen; wait_for_port reads it back. The fallback
  // port 1 only keeps the client well-formed after the failed expectation has already been
  // reported.
  std::string server_count(const Article& article) {
    test::ServeProcess server(YZ_APP_BINARY,
                              {"--config-dir", dir_.path().string(), "--translate-url", api_.endpoint_url(), "serve",
                               "--listen", "127.0.0.1:0"},
                              {}, (io_.path() / "serve.err").string());
    auto port = server.wait_for_port();
    EXPECT_TRUE(port) << server.err_text();
    httplib::Client client("127.0.0.1", port.value_or(1));
    // The read timeout gives the server a whole rewrite's time before the client gives up.
    client.set_read_timeout(60, 0);
    auto answer = client.Post("/api/rewrite", httplib::Params{{"content", article.text}, {"type", article.format}});
    EXPECT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "no answer");
    if (!answer) return "";
    nlohmann::json body = nlohmann::json::parse(answer->body, nullptr, false);
    return body.is_object() && body.contains("count_text") ? body["count_text"].get<std::string>() : "";
  }

  // Every entry of the history, oldest first.
  std::vector<std::string> history_counts() {
    // list(100) is read newest first, so the loop walks it backwards to return entries oldest
    // first.
    HistoryStore store(history_file_path(dir_.path().string()));
    std::vector<std::string> counts;
    auto listed = store.list(100);
    EXPECT_TRUE(listed.status.ok);
    for (auto it = listed.value.rbegin(); it != listed.value.rend(); ++it) counts.push_back(it->count_text);
    return counts;
  }

  TieredFakeApi api_{kAppId, kSecret, TieredFakeApi::Limits{.requests_per_second = 0}};
  test::TempDir dir_;
  test::TempDir io_;
  Settings settings_;
};

// The window, command line and server each add one history entry in that order. So the history
// must hold exactly three entries, all equal to the window's count.
TEST_P(CountAgreementTest, WindowCommandLineServerAndHistoryShowTheSameCount) {
  const Article& article = GetParam();
  const std::string in_window = window_count(article);
  // rfind at position 0 checks for a prefix: the label must begin with "伪原创：".
  EXPECT_EQ(in_window.rfind("伪原创：", 0), 0u) << in_window;
  EXPECT_EQ(command_line_count(article), in_window);
  EXPECT_EQ(server_count(article), in_window);
  EXPECT_EQ(history_counts(), std::vector<std::string>(3, in_window));
}

// The name generator turns the format string into the case name, e.g.
// Formats/CountAgreementTest.WindowCommandLineServerAndHistoryShowTheSameCount/html.
INSTANTIATE_TEST_SUITE_P(Formats, CountAgreementTest, ::testing::ValuesIn(kArticles),
                         [](const ::testing::TestParamInfo<Article>& info) { return std::string(info.param.format); });

}  // namespace
}  // namespace yz
