/*
 * Sends one batch of lines to the translation API and turns whatever comes back into an
 * ExchangeResult. translate_lines joins and signs the lines, posts them as a form over a
 * connection kept per thread, and sorts the transfer's outcome as cancelled, too large, no answer
 * or HTTP status. Only a complete 200 answer reaches read_answer, which parses the JSON and checks
 * it line by line. Every failure goes through fail, so no failed result keeps half-filled lines.
 */
#include "translate/translate_exchange.h"

#include <bit>
#include <charconv>
#include <exception>
#include <string>
#include <utility>

#include "http/http_request.h"
#include "http/transfer.h"
#include "json/json_document.h"
#include "json/json_node.h"
#include "translate/api_error_code.h"
#include "text/code_page.h"
#include "text/url_codec.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

using Outcome = ExchangeResult::Outcome;

// Clearing lines matters because read_answer may already have pushed some translations when a
// later entry turns out bad. The error code is -1 for every local failure.
void fail(ExchangeResult& result, Outcome outcome, std::string message) {
  result.outcome = outcome;
  result.error_code = -1;
  result.error_msg = std::move(message);
  result.lines.clear();
}

// UTF-16 little-endian bytes of a member name, for reading entries directly.
const ByteBuffer& utf16_name(std::string_view ascii) {
  // Each name is converted once per thread, not on every entry. Any name other than "src" gets the
  // "dst" bytes.
  static thread_local ByteBuffer src = gbk_to_utf16("src", true);
  static thread_local ByteBuffer dst = gbk_to_utf16("dst", true);
  return ascii == "src" ? src : dst;
}

// parse_w takes UTF-16 little-endian bytes, so the UTF-8 body is first widened to UTF-16 units.
void read_answer(std::string_view body, std::size_t lines_sent, ExchangeResult& result) {
  const std::u16string units = to_utf16_units(body, kCodePageUtf8);
  std::string_view bytes;
  ByteBuffer scratch;
  // On a little-endian host the units' own memory is already in the needed order and is viewed in
  // place. Otherwise each unit is split low byte first into scratch. Both buffers outlive the
  // parse, which only sees the view.
  if constexpr (std::endian::native == std::endian::little) {
    bytes = {reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)};
  } else {
    for (char16_t unit : units) {
      scratch.push_back(static_cast<char>(unit & 0xFF));
      scratch.push_back(static_cast<char>(unit >> 8));
    }
    bytes = scratch;
  }
  JsonDocument answer;
  if (!answer.parse_w(bytes, /*decode_escapes=*/true)) {
    fail(result, Outcome::kBadAnswer, "返回Json解析错误");
    return;
  }
  if (answer.kind_of() != JsonKind::Object) {
    fail(result, Outcome::kBadAnswer, "返回Json格式错误: (root)");
    return;
  }
  std::int64_t code = 0;
  if (!read_api_error_code(answer, code)) {
    fail(result, Outcome::kBadAnswer, "返回Json格式错误: error_code");
    return;
  }
  // Both 0 and 52000 count as success (52000 is the API's success code in TranslateResult). Any
  // other code is the service's refusal and keeps the service's own code and message.
  if (code != 0 && code != 52000) {
    result.outcome = Outcome::kApiError;
    result.error_code = code;
    result.error_msg = utf16_bytes_to_text(answer.get_text_w(gbk_to_utf16("error_msg", true)),
                                           kCodePageUtf8);
    return;
  }
  if (answer.kind_of("trans_result") != JsonKind::Array) {
    fail(result, Outcome::kBadAnswer, "返回Json格式错误: trans_result");
    return;
  }
  std::vector<JsonDocument> entries;
  answer.children("trans_result", entries);
  // Exact count check: the lines were sent as one text joined by '\n', so any difference means the
  // pairing by index would be wrong. For example, sending 3 lines and getting 2 entries fails.
  if (entries.size() != lines_sent) {
    fail(result, Outcome::kBadAnswer,
         "返回结果行数不符: 发送 " + std::to_string(lines_sent) + " 行，收到 " +
             std::to_string(entries.size()) + " 行");
    return;
  }
  result.lines.reserve(entries.size());
  // Entries are read in order, so result.lines[i] is the translation of request.lines[i].
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ByteBuffer& dst = utf16_name("dst");
    if (entries[i].kind_of_w(dst) != JsonKind::String) {
      fail(result, Outcome::kBadAnswer,
           "返回Json格式错误: trans_result[" + std::to_string(i) + "].dst");
      return;
    }
    result.lines.push_back(utf16_bytes_to_text(entries[i].get_text_w(dst), kCodePageUtf8));
  }
  result.outcome = Outcome::kOk;
  result.error_code = 0;
}

// The status code of the last response's status line; 0 when there is none.
int status_of(const std::string& raw_headers) {
  // "HTTP/1.1 200 OK"
  const std::size_t space = raw_headers.find(' ');
  // The digits after the first space are parsed. The status counts only if exactly three digits
  // were read: "HTTP/1.1 200 OK" gives 200, while no space or a non-numeric field gives 0.
  if (space == std::string::npos) return 0;
  int status = 0;
  const char* first = raw_headers.data() + space + 1;
  auto [end, error] = std::from_chars(first, raw_headers.data() + raw_headers.size(), status);
  return error == std::errc() && end == first + 3 ? status : 0;
}

}  // namespace

// Exceptions derived from std::exception are caught below and turned into a result, so the caller
// only reads the outcome field.
ExchangeResult translate_lines(const ExchangeRequest& request) {
  ExchangeResult result;
  try {
    std::string query;
    for (const std::string& line : request.lines) {
      // The separator goes between lines only: {"a","b"} gives "a\nb", and an empty batch gives an
      // empty query.
      if (!query.empty()) query += '\n';
      query += line;
    }
    const std::string salt = TranslateClient::make_salt();
    // The signature covers the raw query, before URL encoding, so the service can check it against
    // the decoded form field.
    const std::string sign = TranslateClient::make_sign(request.app_id, query, salt, request.secret_key);
    std::string body;
    // Percent encoding can triple a byte ("%XX"). The extra 200 covers the other fields.
    body.reserve(query.size() * 3 + 200);
    body += "q=" + url_encode(query, /*keep_unreserved=*/true);
    body += "&from=" + url_encode(request.from, true);
    body += "&to=" + url_encode(request.to, true);
    body += "&appid=" + url_encode(request.app_id, true);
    body += "&salt=" + salt;
    body += "&sign=" + sign;

    // One connection per thread, kept for the thread's next request.
    static thread_local Transfer transfer;
    // The connection is built once per thread. If it could not be opened, it is reported in the
    // window's status-0 wording, with the reason in transport_text.
    if (!transfer.opened()) {
      fail(result, Outcome::kNoAnswer, "Http.GetStatus() = 0");
      result.transport_text = "libcurl unavailable";
      return result;
    }
    // A zero or negative timeout is raised to 1 ms; for example, 0 becomes 1.
    const auto timeout_ms = static_cast<long>(std::max<long long>(1, request.timeout.count()));
    // The && chain stops at the first setter that fails, and the request is not sent.
    bool ok = transfer.set_url(request.endpoint) && transfer.set_timeouts(timeout_ms) &&
              transfer.set_redirects(/*follow=*/false, /*secure=*/true) &&
              transfer.set_request("POST", body,
                                   {"Content-Type: application/x-www-form-urlencoded",
                                    "Accept: application/json",
                                    "User-Agent: " + std::string(kDefaultUserAgent),
                                    "Accept-Language: " + std::string(kDefaultAcceptLanguage)});
    if (!ok) {
      fail(result, Outcome::kNoAnswer, "Http.GetStatus() = 0");
      result.transport_text = "the endpoint URL was refused";
      return result;
    }
    TransferControl control;
    control.cancel = request.cancel;
    // The whole-request deadline goes to perform() along with the cancel flag and the size cap.
    control.deadline = std::chrono::steady_clock::now() + request.timeout;
    control.max_body_bytes = request.max_answer_bytes;
    TransferOutcome outcome = transfer.perform(control);

    // Cancellation is checked first, so it wins over any transport error that came with it; the
    // size cap is checked next.
    if (outcome.cancelled) {
      fail(result, Outcome::kCancelled, "已取消");
      return result;
    }
    if (outcome.body_too_large) {
      fail(result, Outcome::kTooLarge,
           "返回内容过大（超过 " + std::to_string(request.max_answer_bytes >> 20) + " MB）");
      return result;
    }
    if (outcome.stage != TransferOutcome::Stage::kComplete) {
      fail(result, Outcome::kNoAnswer, "Http.GetStatus() = 0");
      result.transport_code = outcome.transport_code;
      result.transport_text = outcome.transport_text;
      // A timeout is recognised either by the deadline the request set or by libcurl's own timeout
      // code.
      result.timed_out = outcome.deadline_passed || outcome.transport_code == 28;
      if (result.timed_out && (outcome.deadline_passed || outcome.transport_text == "Timeout was reached")) {
        // The request's deadline ended it (ours, or libcurl's timer without
        // its detailed text): say how long was waited, as libcurl does.
        result.transport_code = 28;  // CURLE_OPERATION_TIMEDOUT
        // With the default 30000 ms this reads "Operation timed out after 30000 milliseconds with
        // no answer". A detailed libcurl timeout text is kept as it came.
        result.transport_text = "Operation timed out after " + std::to_string(request.timeout.count()) +
                                " milliseconds with no answer";
      }
      return result;
    }
    result.http_status = status_of(outcome.raw_headers);
    if (result.http_status != 200) {
      fail(result, Outcome::kHttpStatus, "Http.GetStatus() = " + std::to_string(result.http_status));
      return result;
    }
    // The body is parsed only after a complete transfer with status 200.
    read_answer(outcome.body, request.lines.size(), result);
  } catch (const std::exception&) {
    // Failures such as allocation errors while building strings end up here, with a message that
    // names memory.
    fail(result, Outcome::kBadAnswer, "内存不足");
  }
  return result;
}

}  // namespace yz
