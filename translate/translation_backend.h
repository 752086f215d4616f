// TranslationBackend: one service the rewrite engine sends its pieces to.
//
// A back-end turns a batch of lines from one language into another (or, for
// a language model, rewrites Chinese lines directly) in one request, signed
// the way its service wants, and maps the service's answer to one reply type
// with a Chinese explanation. Everything else (chunking, the rate limiter,
// retries, layout, protected terms, statistics) belongs to the engine and
// works the same for every back-end.
//
// Threading: translate() is called from several engine threads at once; an
// implementation keeps no per-call state in the object. Texts are UTF-8.
#ifndef YANZHOU_TRANSLATE_TRANSLATION_BACKEND_H_
#define YANZHOU_TRANSLATE_TRANSLATION_BACKEND_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

// What one request may carry and how often requests may go.
struct BackendLimits {
  double requests_per_second = 1.0;
  // The most characters (UTF-16 units, line breaks included) one request's
  // text may hold.
  int max_chars = 1000;
};

struct CallOptions {
  // Set by another thread to give up the request at once.
  const std::atomic<bool>* cancel = nullptr;
  // The whole request, from connecting to the last byte of the answer.
  std::chrono::milliseconds timeout{30000};
  // 1..3: how strongly a direct rewrite may change the text.
  int strength = 1;
};

enum class ReplyStatus {
  kOk,         // lines holds one translation per line sent, in order
  kRetry,      // a passing fault: the same request may succeed later
  kSplit,      // the request was too large for the service: retry smaller
  kFatal,      // it will not heal by retrying (keys, balance, service closed)
  kCancelled,  // the cancel flag was seen
};

struct BackendReply {
  ReplyStatus status = ReplyStatus::kFatal;
  std::vector<std::string> lines;
  // The service's code (or kLocalFailure for a transport or answer fault) and
  // its message, or ours; advice says in Chinese what the user can do.
  std::int64_t error_code = 0;
  std::string error_msg;
  std::string advice;
  // kRetry: how long to wait before trying again. The engine keeps to it
  // when the service refused for rate (rate_limited); any other passing
  // fault goes again at the limiter's next free slot.
  int wait_ms = 0;
  // kRetry because the account's rate was exceeded (or its rate for long
  // texts): the engine waits wait_ms at least and widens its rate margin.
  bool rate_limited = false;

  static constexpr std::int64_t kLocalFailure = -1;
};

class TranslationBackend {
 public:
  virtual ~TranslationBackend() = default;

  // "baidu", "youdao", "tencent", "openai".
  virtual std::string_view id() const = 0;
  // The name shown to the user, e.g. "百度翻译".
  virtual std::string display_name() const = 0;
  virtual BackendLimits limits() const = 0;
  // Requests of one account share one rate limiter in the process; this
  // names the account (never holds a secret).
  virtual std::string account_key() const = 0;
  // True for a language model: it rewrites Chinese in one hop (from == to).
  virtual bool rewrites_directly() const { return false; }
  // Empty when the back-end can send requests; otherwise why not (missing
  // keys, an unreadable credentials file), in Chinese, for the user.
  virtual std::string unusable_reason() const { return {}; }

  // Translates each line (none empty, none with a line break) from one
  // language code of the program's language table to another.
  virtual BackendReply translate(const std::vector<std::string>& lines, std::string_view from, std::string_view to,
                                 const CallOptions& options) const = 0;
};

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TRANSLATION_BACKEND_H_
