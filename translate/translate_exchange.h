// translate_lines: one signed request of the translation API for a batch of
// lines, in UTF-8 from end to end, for the rewrite engine.
//
// Unlike TranslateClient::translate (GBK texts, the window's original call),
// nothing here passes through GBK, so every character the service returns
// is kept. The request is a POST of the form the API documents, with the
// User-Agent and Accept-Language the window's HttpRequest sends
// (kDefaultUserAgent, kDefaultAcceptLanguage), so the service sees one
// client whichever path a text takes; the answer
// is checked: it must carry exactly one trans_result entry per line sent,
// or the call fails. The call follows no redirect (the API never sends
// one, and a redirect must not carry the AppID, the text and the signature
// to another host), stops at a total deadline, gives up when the cancel
// flag is set, and refuses an answer larger than the cap while receiving.
//
// Thread-safe: each thread keeps its own connection to the endpoint, reused
// by its next call. Never throws.
#ifndef YANZHOU_TRANSLATE_TRANSLATE_EXCHANGE_H_
#define YANZHOU_TRANSLATE_TRANSLATE_EXCHANGE_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

struct ExchangeRequest {
  std::string endpoint;   // full URL of the translate endpoint
  std::string app_id;     // UTF-8
  std::string secret_key;
  std::string from;       // API language codes ("zh", "en", "auto" for from)
  std::string to;
  // Lines to translate: none empty, none holding a line break, none with
  // leading or trailing blanks (the service trims them and drops blank lines,
  // so such a line would not come back as it went).
  std::vector<std::string> lines;
  std::chrono::milliseconds timeout{30000};
  const std::atomic<bool>* cancel = nullptr;
  std::size_t max_answer_bytes = std::size_t{16} << 20;
};

struct ExchangeResult {
  enum class Outcome {
    kOk,           // lines holds one translation per line sent
    kApiError,     // the service refused: error_code and error_msg are its own
    kNoAnswer,     // nothing usable arrived: no connection, a timeout, a broken body
    kHttpStatus,   // a status other than 200 (http_status)
    kBadAnswer,    // 200, but not the API's answer (not JSON, wrong shape, wrong line count)
    kTooLarge,     // the answer passed max_answer_bytes
    kCancelled,
  };
  Outcome outcome = Outcome::kNoAnswer;
  // The API's code for kApiError, -1 otherwise. error_msg: the API's message,
  // or ours in the window's wording ("Http.GetStatus() = 0", "返回Json解析错误",
  // "返回Json格式错误: trans_result", ...).
  std::int64_t error_code = -1;
  std::string error_msg;
  int http_status = 0;
  // kNoAnswer: libcurl's code and text (why no answer came).
  int transport_code = 0;
  std::string transport_text;
  bool timed_out = false;
  std::vector<std::string> lines;
};

ExchangeResult translate_lines(const ExchangeRequest& request);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TRANSLATE_EXCHANGE_H_
