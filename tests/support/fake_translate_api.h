// FakeTranslateApi: a local server that speaks like the translation API, for
// tests that make real HTTP exchanges. A LoopbackService: it listens on
// 127.0.0.1 on a port the system picks, answers POSTs and GETs to kPath,
// and is started and stopped by the test that owns it.
//
// By default it checks each request as the real service does and answers in
// the service's style: a JSON object, status 200, every non-ASCII character
// written as \uXXXX and every "/" as \/ (so a client must decode escapes).
//   - Missing or empty q, from, to, appid, salt or sign: 54000
//     PARAM_FROM_TO_OR_Q_EMPTY. Another AppID: 52003 UNAUTHORIZED USER.
//     A sign other than md5(appid + q + salt + key) over the UTF-8 q:
//     54001 Invalid Sign. A target of "auto": 58001 INVALID_TO_PARAM.
//     Codes go out as JSON texts: {"error_code":"54001","error_msg":"..."}.
//   - Otherwise one trans_result entry per non-blank line of q (split at
//     "\n", a "\r" before it dropped; a line of blanks gets none),
//     translated by translate_line().
//   - "from" echoes the request's, except that "auto" reports "zh" when q
//     holds any non-ASCII byte and "en" otherwise; "to" echoes the request's.
//
// The translation rule (translate_line) is deterministic and easy to see:
//   - to "zh", a line of the form EN<text> is unwrapped to text and reworded
//     by fixed swaps (我们 -> 咱们, 文章 -> 文稿, 非常 -> 十分, 很 -> 挺);
//   - any other line becomes the target code in capitals, "<", the line, ">"
//     (中文 to en gives EN<中文>; hello to fra gives FRA<hello>).
// So a round trip zh -> en -> zh gives back the text with the swaps applied.
//
// Switches replace the answer for every later request until the next switch;
// requests are still recorded. All members are thread-safe; the server runs
// its handlers on its own threads. Texts are UTF-8 (what the wire carries).
#ifndef YANZHOU_TESTS_SUPPORT_FAKE_TRANSLATE_API_H_
#define YANZHOU_TESTS_SUPPORT_FAKE_TRANSLATE_API_H_

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "tests/support/loopback_service.h"

namespace yz {

class FakeTranslateApi : public test::LoopbackService {
 public:
  static constexpr char kPath[] = "/api/trans/vip/translate";

  // One request as the server received it; its form holds the decoded
  // (UTF-8) fields.
  using Request = test::LoopbackService::Request;

  // The AppID and secret key the server accepts.
  FakeTranslateApi(std::string app_id, std::string secret_key);
  ~FakeTranslateApi() override;  // stops the server

  // http://127.0.0.1:<port>/api/trans/vip/translate
  std::string endpoint_url() const { return url(); }

  // Switches (see the header comment); start(), stop(), never_answer(),
  // last_request() and request_count() are the LoopbackService's.
  void answer_normally();                                    // checks and translates (the default)
  void answer_status(int status);                            // that status, a short text body
  void answer_not_json();                                    // 200 with an HTML error page
  void answer_error(std::string code, std::string message);  // the API's error shape
  void answer_with_success_code();                           // normal answers carrying "error_code":"52000"
  void answer_without_trans_result();                        // {"from":..,"to":..} only
  // Exactly this status and body, with this content type, for every request.
  void answer_raw(int status, std::string body, std::string content_type = "application/json");
  // Normal answers with the last trans_result entry left out, or repeated.
  void answer_one_line_short();
  void answer_one_line_extra();
  // That status (301, 302, 307, 308) with a Location header.
  void answer_redirect(int status, std::string location);
  // A body of exactly `bytes` bytes (the start of a normal answer, then
  // filler), made while it is sent: with a Content-Length, or chunked
  // without one. streamed_bytes_sent() tells how much went out before the
  // client stopped reading.
  void answer_streamed(std::size_t bytes, bool chunked);

  // The deterministic translation of one line (UTF-8), as described above.
  static std::string translate_line(std::string_view to, std::string_view line);
  // A UTF-8 text as a JSON string in the service's style, quotes included:
  // non-ASCII as \uXXXX (pairs above U+FFFF), "/" as \/, controls escaped;
  // bytes that are not UTF-8 become \ufffd.
  static std::string json_quote(std::string_view utf8);
  // The sign the server expects: md5(app_id + q + salt + key), lower-case hex.
  static std::string expected_sign(std::string_view app_id, std::string_view q_utf8, std::string_view salt,
                                   std::string_view secret_key);

 private:
  // How a request that passes the checks is answered.
  enum class Translation { kNormal, kSuccessCode, kNoTransResult, kLineShort, kLineExtra };

  void translate_as(Translation translation);
  Answer translate_answer(const Request& request) const;

  const std::string app_id_;
  const std::string secret_key_;
  mutable std::mutex mutex_;
  Translation translation_ = Translation::kNormal;
};

}  // namespace yz

#endif  // YANZHOU_TESTS_SUPPORT_FAKE_TRANSLATE_API_H_
