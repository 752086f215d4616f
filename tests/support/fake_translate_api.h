// FakeTranslateApi: a local server that speaks like the translation API, for
// tests that make real HTTP exchanges. It listens on 127.0.0.1 on a port the
// system picks, and is started and stopped by the test that owns it.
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

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace yz {

class FakeTranslateApi {
 public:
  static constexpr char kPath[] = "/api/trans/vip/translate";

  // One request as the server received it.
  struct Request {
    std::string method;
    std::string path;
    std::string body;  // exactly as sent, still percent-encoded
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::map<std::string, std::string> params;  // form fields, decoded (UTF-8)

    // The first header of that name (any letter case), or "".
    std::string header(std::string_view name) const;
    // The decoded form field, or "".
    std::string param(const std::string& name) const;
  };

  // The AppID and secret key the server accepts.
  FakeTranslateApi(std::string app_id, std::string secret_key);
  ~FakeTranslateApi();  // stops the server
  FakeTranslateApi(const FakeTranslateApi&) = delete;
  FakeTranslateApi& operator=(const FakeTranslateApi&) = delete;

  // Binds 127.0.0.1 on an ephemeral port and serves on a thread of its own.
  // False when it cannot listen. Returns once connections are accepted.
  bool start();
  // Ends held requests, stops serving and joins the thread; idempotent.
  void stop();

  int port() const { return port_; }
  // http://127.0.0.1:<port>/api/trans/vip/translate
  std::string endpoint_url() const;

  // Switches (see the header comment).
  void answer_normally();                  // checks and translates (the default)
  void answer_status(int status);          // that status, a short text body
  void answer_not_json();                  // 200 with an HTML error page
  void answer_error(std::string code, std::string message);  // the API's error shape
  void answer_with_success_code();         // normal answers carrying "error_code":"52000"
  void answer_without_trans_result();      // {"from":..,"to":..} only
  // Holds each request unanswered until stop() (or 30 s, whichever is first).
  void never_answer();
  // Exactly this status and body, with this content type, for every request.
  void answer_raw(int status, std::string body,
                  std::string content_type = "application/json");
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
  std::size_t streamed_bytes_sent() const;

  // The last request received (an empty record before the first).
  Request last_request() const;
  int request_count() const;

  // The deterministic translation of one line (UTF-8), as described above.
  static std::string translate_line(std::string_view to, std::string_view line);
  // A UTF-8 text as a JSON string in the service's style, quotes included:
  // non-ASCII as \uXXXX (pairs above U+FFFF), "/" as \/, controls escaped;
  // bytes that are not UTF-8 become \ufffd.
  static std::string json_quote(std::string_view utf8);
  // The fields of a form body (application/x-www-form-urlencoded), decoded
  // as web servers do: %XX is a byte and "+" a blank; the first of a name wins.
  static std::map<std::string, std::string> parse_form(std::string_view body);
  // The sign the server expects: md5(app_id + q + salt + key), lower-case hex.
  static std::string expected_sign(std::string_view app_id, std::string_view q_utf8,
                                   std::string_view salt, std::string_view secret_key);

 private:
  enum class Mode {
    kNormal, kStatus, kNotJson, kError, kSuccessCode, kNoTransResult, kNever, kRaw,
    kLineShort, kLineExtra,
  };
  struct Answer {
    Answer() = default;
    Answer(int status_code, std::string text, std::string type = "application/json")
        : status(status_code), body(std::move(text)), content_type(std::move(type)) {}

    int status = 200;
    std::string body;  // with streamed_bytes: the start of the body
    std::string content_type = "application/json";
    std::string location;            // a Location header when not empty
    std::size_t streamed_bytes = 0;  // 0: the body is `body`
    bool chunked = false;
  };

  Answer answer_for(const Request& request);
  // extra_entries: -1 drops the last entry, +1 repeats it.
  Answer translate_answer(const Request& request, bool with_success_code,
                          bool with_trans_result, int extra_entries) const;
  void hold_until_stopped();

  const std::string app_id_;
  const std::string secret_key_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopped_signal_;
  bool stopping_ = false;
  Mode mode_ = Mode::kNormal;
  Answer canned_;           // kStatus, kError, kRaw
  Request last_request_;
  int request_count_ = 0;
  std::size_t streamed_bytes_sent_ = 0;
};

}  // namespace yz

#endif  // YANZHOU_TESTS_SUPPORT_FAKE_TRANSLATE_API_H_
