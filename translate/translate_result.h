// TranslateResult: the outcome of one call of the translation API.
//
// Every outcome of TranslateClient::translate, transport and parse failures
// included, is one of these records; the call never throws. The record owns
// its texts (GBK) and pairs, and the caller owns the record.
#ifndef YANZHOU_TRANSLATE_TRANSLATE_RESULT_H_
#define YANZHOU_TRANSLATE_TRANSLATE_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace yz {

// One paragraph of an answer: the source as the API echoes it, and its
// translation.
struct TranslatePair {
  std::string src;
  std::string dst;

  bool operator==(const TranslatePair&) const = default;
};

struct TranslateResult {
  // Transport and parse failures use this code; the API's own codes are
  // positive.
  static constexpr std::int64_t kLocalFailure = -1;
  // The API's code for success; an answer carrying it reads like one without
  // any code.
  static constexpr std::int64_t kSuccessCode = 52000;

  bool failed = false;
  // The API's code; kLocalFailure for a transport or parse failure; 0 when
  // the answer carried no code.
  std::int64_t error_code = 0;
  // The API's message, or our own for a transport or parse failure.
  std::string error_msg;
  // Language codes reported by the API; set on success only.
  std::string from;
  std::string to;
  // One per element of the answer's "trans_result", in order; success only.
  std::vector<TranslatePair> pairs;
};

// The message of a call that got no answer of the API's own, as the window
// has always shown it: "Http.GetStatus() = 500", "... = 0" when no response
// came at all. ASCII, so the same in GBK and UTF-8.
inline std::string http_status_message(int status) { return "Http.GetStatus() = " + std::to_string(status); }

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TRANSLATE_RESULT_H_
