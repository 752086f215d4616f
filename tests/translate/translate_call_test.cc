// TranslateClient::translate against a local server that speaks like the API.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "http/http_request.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/temp_dir.h"
#include "text/code_page.h"
#include "translate/credentials_file.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// The fake is built with this id and key, and it checks each sign against them. A client given
// another key fails with 54001 below.
constexpr char kAppId[] = "2015063000000001";
constexpr char kKey[] = "12345678";

// Converts UTF-8 literals to GBK, the encoding in which TranslateClient takes its text and returns
// results here.
std::string G(const char* utf8) { return utf8_to_gbk(utf8); }

class TranslateCallTest : public ::testing::Test {
 protected:
  // Each test starts with a running fake and a client whose credentials file lives in this
  // fixture's own dir_.
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    client_ = make_client(api_.endpoint_url(), kKey);
  }

  // EXPECT rather than ASSERT for the setters, because gtest's ASSERT can only be used in
  // functions returning void.
  TranslateClient make_client(const std::string& endpoint, const std::string& key, int receive_timeout_ms = 10000) {
    TranslateSettings settings;
    settings.endpoint = endpoint;
    settings.connect_timeout_ms = 5000;
    settings.receive_timeout_ms = receive_timeout_ms;
    TranslateClient client(settings);
    client.init(credentials_file_path(dir_.path()));
    EXPECT_TRUE(client.set_app_id(kAppId));
    EXPECT_TRUE(client.set_secret_key(key));
    return client;
  }

  // Declared before api_ and client_, so it is destroyed last: client_ first, then api_, then the
  // directory and its credentials file.
  test::TempDir dir_;
  FakeTranslateApi api_{kAppId, kKey};
  TranslateClient client_;
};

TEST_F(TranslateCallTest, RoundTripGivesOnePairPerLine) {
  // Language names go in as GBK Chinese names and come back as the codes zh and en in from and to.
  const TranslateResult there = client_.translate(G("我们的文章\n很好"), G("中文"), G("英语"));
  ASSERT_FALSE(there.failed) << there.error_code << " " << gbk_to_utf8(there.error_msg);
  EXPECT_EQ(there.error_code, 0);
  EXPECT_EQ(there.error_msg, "");
  EXPECT_EQ(there.from, "zh");
  EXPECT_EQ(there.to, "en");
  ASSERT_EQ(there.pairs.size(), 2u);
  EXPECT_EQ(there.pairs[0], (TranslatePair{G("我们的文章"), G("EN<我们的文章>")}));
  EXPECT_EQ(there.pairs[1], (TranslatePair{G("很好"), G("EN<很好>")}));

  // Translating the English lines back gives the fake's fixed Chinese rewrites, not the original
  // text unwrapped.
  const TranslateResult back = client_.translate(there.pairs[0].dst + "\n" + there.pairs[1].dst, G("英语"), G("中文"));
  ASSERT_FALSE(back.failed) << gbk_to_utf8(back.error_msg);
  ASSERT_EQ(back.pairs.size(), 2u);
  EXPECT_EQ(back.pairs[0].dst, G("咱们的文稿"));
  EXPECT_EQ(back.pairs[1].dst, G("挺好"));
}

TEST_F(TranslateCallTest, BodyGoesOutInOrderWithTheQueryPercentEncoded) {
  const TranslateResult result = client_.translate(G("中文 a"), G("中文"), G("英语"));
  ASSERT_FALSE(result.failed) << gbk_to_utf8(result.error_msg);
  const FakeTranslateApi::Request request = api_.last_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, FakeTranslateApi::kPath);

  std::smatch match;
  // The body fields come in a fixed order: q, from, to, appid, salt, sign. The space in q is sent
  // as %20, salt is captured as 10 digits and sign as 32 hex digits for the check below.
  ASSERT_TRUE(std::regex_match(request.body, match,
                               std::regex("q=%E4%B8%AD%E6%96%87%20a&from=zh&to=en&appid=2015063000000001"
                                          "&salt=([0-9]{10})&sign=([0-9a-f]{32})")))
      << request.body;
  // Signed over the raw UTF-8 query, never over its encoded form.
  EXPECT_EQ(match[2].str(), FakeTranslateApi::expected_sign(kAppId, "中文 a", match[1].str(), kKey));
  EXPECT_EQ(request.body.find(kKey), std::string::npos) << "the secret key never travels";

  // These headers are compared exactly. A change to any default value breaks the test.
  EXPECT_EQ(request.header("User-Agent"), kDefaultUserAgent);
  EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(TranslateCallTest, LanguagesDefaultToAutoAndEnglish) {
  // With only the text given, from defaults to auto and to defaults to en. The fake reports the
  // detected language as en.
  const TranslateResult result = client_.translate("hello/world");
  ASSERT_FALSE(result.failed) << gbk_to_utf8(result.error_msg);
  EXPECT_EQ(api_.last_request().field("from"), "auto");
  EXPECT_EQ(api_.last_request().field("to"), "en");
  EXPECT_EQ(result.from, "en");
  ASSERT_EQ(result.pairs.size(), 1u);
  EXPECT_EQ(result.pairs[0].dst, "EN<hello/world>") << "\\/ decodes to /";
}

TEST_F(TranslateCallTest, ApiRefusalsComeBackWithTheirCodeAndMessage) {
  // A name outside the table sends an empty code, which the API refuses.
  TranslateResult result = client_.translate("a", G("火星语"), G("英语"));
  // "&from=&" in the body shows the unknown name became an empty code and was still sent.
  EXPECT_NE(api_.last_request().body.find("&from=&"), std::string::npos) << api_.last_request().body;
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.error_code, 54000);
  EXPECT_EQ(result.error_msg, "PARAM_FROM_TO_OR_Q_EMPTY");

  // A client whose key differs from the fake's gets 54001, and its result holds nothing besides
  // the error.
  TranslateClient wrong_key = make_client(api_.endpoint_url(), "87654321");
  result = wrong_key.translate("a", G("中文"), G("英语"));
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.error_code, 54001);
  EXPECT_EQ(result.error_msg, "Invalid Sign");
  EXPECT_TRUE(result.from.empty() && result.to.empty() && result.pairs.empty());
}

TEST_F(TranslateCallTest, CannedAnswers) {
  const struct {
    const char* label;
    std::function<void(FakeTranslateApi&)> arrange;
    bool failed;
    std::int64_t code;
    std::string message;
    std::size_t pairs;
  } cases[] = {
      {"status 500", [](FakeTranslateApi& api) { api.answer_status(500); }, true, -1, "Http.GetStatus() = 500", 0},
      {"status 404", [](FakeTranslateApi& api) { api.answer_status(404); }, true, -1, "Http.GetStatus() = 404", 0},
      {"HTML with 200", [](FakeTranslateApi& api) { api.answer_not_json(); }, true, -1, G("返回Json解析错误"), 0},
      {"empty body", [](FakeTranslateApi& api) { api.answer_raw(200, ""); }, true, -1, G("返回Json解析错误"), 0},
      {"API error", [](FakeTranslateApi& api) { api.answer_error("54003", "Invalid Access Limit"); }, true, 54003,
       "Invalid Access Limit", 0},
      {"52000 is success", [](FakeTranslateApi& api) { api.answer_with_success_code(); }, false, 52000, "", 2},
      {"code 0 with a message",
       [](FakeTranslateApi& api) {
         api.answer_raw(200, R"({"error_code":"0","error_msg":"ok",)"
                             R"("trans_result":[{"src":"one","dst":"1"},{"src":"two","dst":"2"}]})");
       },
       false, 0, "ok", 2},
  };
  // Transport failures (a status other than 200, a body that is not JSON) give code -1 with a
  // fixed message. API errors keep their own code. 52000 and "0" count as success and keep their
  // code and message.
  for (const auto& c : cases) {
    c.arrange(api_);
    const TranslateResult result = client_.translate("one\ntwo", G("英语"), G("中文"));
    EXPECT_EQ(result.failed, c.failed) << c.label;
    EXPECT_EQ(result.error_code, c.code) << c.label;
    EXPECT_EQ(result.error_msg, c.message) << c.label;
    EXPECT_EQ(result.pairs.size(), c.pairs) << c.label;
    // A failed call leaves from and to empty, even when the body it got back was parsed.
    if (c.failed) {
      EXPECT_TRUE(result.from.empty() && result.to.empty()) << c.label;
    }
  }
}

TEST_F(TranslateCallTest, AnswersOfTheWrongShapeFailAndSaySo) {
  const std::string shape = G("返回Json格式错误");
  const struct {
    const char* label;
    std::string body;
    std::int64_t code;
  } cases[] = {
      {"trans_result an object", R"({"from":"en","to":"zh","trans_result":{"src":"a","dst":"b"}})", -1},
      {"trans_result a text", R"({"from":"en","to":"zh","trans_result":"ab"})", -1},
      {"dst a number", R"({"from":"en","to":"zh","trans_result":[{"src":"a","dst":5}]})", -1},
      {"entry without src", R"({"trans_result":[{"dst":"b"}]})", -1},
      {"entry a text", R"({"trans_result":["a"]})", -1},
      {"code with letters", R"({"error_code":"54O01","error_msg":"Invalid Sign"})", -1},
      {"code a fraction", R"({"error_code":54001.5})", -1},
      {"code too large", R"({"error_code":"99999999999999999999"})", -1},
      {"root an array", R"([{"src":"a","dst":"b"}])", -1},
  };
  // Each body parses as JSON but has the wrong shape. A letter O inside the code, a fractional
  // code and one too big for int64 all count here, not as API errors.
  for (const auto& c : cases) {
    api_.answer_raw(200, c.body);
    const TranslateResult result = client_.translate("a", G("英语"), G("中文"));
    EXPECT_TRUE(result.failed) << c.label;
    EXPECT_EQ(result.error_code, c.code) << c.label;
    // Only the prefix is compared, because the shape message may add detail after it.
    EXPECT_EQ(result.error_msg.substr(0, shape.size()), shape) << c.label;
    EXPECT_TRUE(result.pairs.empty()) << c.label;
  }
}

TEST_F(TranslateCallTest, AnswersThatDropOrAddParagraphsFail) {
  const struct {
    const char* label;
    std::function<void(FakeTranslateApi&)> arrange;
    std::string message;
  } cases[] = {
      {"no trans_result", [](FakeTranslateApi& api) { api.answer_without_trans_result(); }, G("返回结果为空")},
      {"an empty trans_result",
       [](FakeTranslateApi& api) { api.answer_raw(200, R"({"from":"en","to":"zh","trans_result":[]})"); },
       G("返回结果为空")},
      {"52000 and nothing else", [](FakeTranslateApi& api) { api.answer_raw(200, R"({"error_code":"52000"})"); },
       G("返回结果为空")},
      {"a line short", [](FakeTranslateApi& api) { api.answer_one_line_short(); },
       G("返回结果行数不符: 发送3行, 收到2行")},
      {"a line too many", [](FakeTranslateApi& api) { api.answer_one_line_extra(); },
       G("返回结果行数不符: 发送3行, 收到4行")},
  };
  // The answer must have one entry per non-blank line sent. Three sent with two or four received
  // gives the mismatch message with both counts, and an empty or missing trans_result gives the
  // empty-result message.
  for (const auto& c : cases) {
    c.arrange(api_);
    const TranslateResult result = client_.translate("one\ntwo\nthree", G("英语"), G("中文"));
    EXPECT_TRUE(result.failed) << c.label;
    EXPECT_EQ(result.error_code, -1) << c.label;
    EXPECT_EQ(result.error_msg, c.message) << c.label << ": " << gbk_to_utf8(result.error_msg);
    EXPECT_TRUE(result.pairs.empty() && result.from.empty() && result.to.empty()) << c.label;
  }
}

TEST_F(TranslateCallTest, BlankLinesAreNotCountedAsParagraphs) {
  // The service answers no entry for a line of blanks; such lines must not
  // make a whole answer look short.
  const TranslateResult result = client_.translate(G("第一段\r\n\r\n  \t\n第二段\n \n"), G("中文"), G("英语"));
  ASSERT_FALSE(result.failed) << gbk_to_utf8(result.error_msg);
  ASSERT_EQ(result.pairs.size(), 2u);
  EXPECT_EQ(result.pairs[1].dst, G("EN<第二段>"));
}

TEST_F(TranslateCallTest, OversizedAnswerFailsWhileItArrives) {
  // 100 MB, announced with a length and sent chunked without one: both stop
  // at the cap, long before the server has sent everything.
  constexpr std::size_t kHuge = 100 * 1024 * 1024;
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with a length");
    api_.answer_streamed(kHuge, chunked);
    const TranslateResult result = client_.translate("a", G("英语"), G("中文"));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error_code, -1);
    EXPECT_EQ(result.error_msg, G("返回内容过大"));
    // Fewer than 50 MB sent shows the client stopped reading at the cap rather than after the
    // whole body.
    EXPECT_LT(api_.streamed_bytes_sent(), kHuge / 2);
  }
  // Just past the cap, without a length: still refused.
  api_.answer_streamed(kMaxTranslateAnswerBytes + 1, true);
  // One byte over kMaxTranslateAnswerBytes, chunked with no Content-Length, must still be caught
  // while it is read.
  EXPECT_EQ(client_.translate("a", G("英语"), G("中文")).error_msg, G("返回内容过大"));
}

TEST_F(TranslateCallTest, RedirectsAreNotFollowed) {
  // Another server, reached under another host name: a redirect there would
  // carry the AppID, the article and the signature to it.
  FakeTranslateApi elsewhere{kAppId, kKey};
  ASSERT_TRUE(elsewhere.start());
  const std::string target = "http://localhost:" + std::to_string(elsewhere.port()) + FakeTranslateApi::kPath;
  for (int status : {301, 302, 303, 307, 308}) {
    api_.answer_redirect(status, target);
    const TranslateResult result = client_.translate("a", G("英语"), G("中文"));
    EXPECT_TRUE(result.failed) << status;
    // Each redirect status comes back as a plain failure whose message carries that status.
    EXPECT_EQ(result.error_msg, "Http.GetStatus() = " + std::to_string(status));
  }
  // No redirect, of any of the five kinds, led to a request at the other server.
  EXPECT_EQ(elsewhere.request_count(), 0);
}

TEST_F(TranslateCallTest, UnreadableCredentialsFileSendsNothing) {
  test::TempDir dir;
  const auto file = credentials_file_path(dir.path());
  // The JSON stops after the key's opening quote, so init reports kUnreadable and translate fails
  // without sending.
  const std::string broken = std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kKey;
  { std::ofstream(file, std::ios::binary) << broken; }
  TranslateSettings settings;
  settings.endpoint = api_.endpoint_url();
  TranslateClient client(settings);
  EXPECT_EQ(client.init(file).state, CredentialsLoad::State::kUnreadable);
  const TranslateResult result = client.translate("a", G("中文"), G("英语"));
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.error_code, -1);
  EXPECT_EQ(gbk_to_utf8(result.error_msg), "RegistrationKey.txt 无法读取：JSON内容不完整");
  EXPECT_EQ(api_.request_count(), 0);
  {
    // Closed before the keys are saved: Windows replaces no file that is
    // open without delete sharing.
    std::ifstream in(file, std::ios::binary);
    // The failed load left the broken file's content unchanged.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), broken);
  }

  // Keys entered by the user are used, and the broken file is kept aside.
  ASSERT_TRUE(client.set_credentials(kAppId, kKey));
  EXPECT_FALSE(client.translate("a", G("中文"), G("英语")).failed);
  EXPECT_EQ(api_.request_count(), 1);
}

TEST_F(TranslateCallTest, NumericErrorCodeIsStillAnError) {
  // error_code comes as a JSON number instead of a string, and is still read as an API error with
  // its message.
  api_.answer_raw(200, R"({"error_code":54001,"error_msg":"Invalid Sign"})");
  const TranslateResult result = client_.translate("a", G("英语"), G("中文"));
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.error_code, 54001);
  EXPECT_EQ(result.error_msg, "Invalid Sign");
}

TEST_F(TranslateCallTest, HugeAnswerIsReadWhole) {
  const std::string dst(10 * 1024 * 1024, 'x');
  // A 10 MB dst is below the cap and must come back whole.
  api_.answer_raw(200, R"({"from":"en","to":"zh","trans_result":[{"src":"a","dst":")" + dst + "\"}]}");
  const TranslateResult result = client_.translate("a", G("英语"), G("中文"));
  ASSERT_FALSE(result.failed) << gbk_to_utf8(result.error_msg);
  ASSERT_EQ(result.pairs.size(), 1u);
  EXPECT_EQ(result.pairs[0].dst.size(), dst.size());

  // The same large text without its closing brackets fails to parse and reports code -1.
  api_.answer_raw(200, "{\"trans_result\":[" + dst);
  const TranslateResult broken = client_.translate("a", G("英语"), G("中文"));
  EXPECT_TRUE(broken.failed);
  EXPECT_EQ(broken.error_code, -1);
}

TEST_F(TranslateCallTest, AnswerThatIsNotUtf8NeverPassesItsBytesThrough) {
  // GBK bytes where UTF-8 belongs: read as UTF-8 they are invalid, so they
  // must not reach the result as if they were the characters 中文.
  const std::string gbk_text = G("中文");
  api_.answer_raw(200,
                  "{\"from\":\"en\",\"to\":\"zh\",\"trans_result\":[{\"src\":\"a\",\"dst\":\"" + gbk_text + "\"}]}");
  const TranslateResult result = client_.translate("a", G("英语"), G("中文"));
  // Either outcome is accepted: a failure with -1, or a result whose bytes differ from the raw GBK
  // bytes.
  if (!result.failed) {
    ASSERT_EQ(result.pairs.size(), 1u);
    EXPECT_NE(result.pairs[0].dst, gbk_text);
  } else {
    EXPECT_EQ(result.error_code, -1);
  }
}

TEST_F(TranslateCallTest, MegabyteQueryGoesOutWhole) {
  std::string query_utf8;
  while (query_utf8.size() < 1024 * 1024) query_utf8 += "第一段 paragraph & more=text+1\n";
  const TranslateResult result = client_.translate(G(query_utf8.c_str()), G("中文"), G("英语"));
  // Success means the server's sign check over the whole query held.
  ASSERT_FALSE(result.failed) << result.error_code << gbk_to_utf8(result.error_msg);
  EXPECT_EQ(api_.last_request().field("q"), query_utf8);
  // One pair per newline, since every line ends in '\n' and none is blank.
  EXPECT_EQ(result.pairs.size(), static_cast<std::size_t>(std::count(query_utf8.begin(), query_utf8.end(), '\n')));
}

TEST_F(TranslateCallTest, RefusedConnectionIsStatusZero) {
  const std::string endpoint = api_.endpoint_url();
  // With the fake stopped, the port is closed. A refused connect shows up as status 0 with code
  // -1.
  api_.stop();
  const TranslateResult result = client_.translate("a", G("中文"), G("英语"));
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.error_code, -1);
  EXPECT_EQ(result.error_msg, "Http.GetStatus() = 0");
}

TEST_F(TranslateCallTest, SilentServerEndsTheCallAtTheTimeout) {
  api_.never_answer();
  // A 300 ms receive timeout. The 15 s bound below leaves room for slow machines while staying
  // well under the fake's hold.
  TranslateClient impatient = make_client(api_.endpoint_url(), kKey, /*receive_timeout_ms=*/300);
  const auto started = std::chrono::steady_clock::now();
  const TranslateResult result = impatient.translate("a", G("中文"), G("英语"));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.error_code, -1);
  EXPECT_EQ(result.error_msg, "Http.GetStatus() = 0");
  // The server would hold the request for 30 s; the call gave up long before.
  EXPECT_LT(waited, std::chrono::seconds(15));
  // Exactly one request reached the fake, so the timed-out call was not sent again.
  EXPECT_EQ(api_.request_count(), 1);
}

}  // namespace
}  // namespace yz
