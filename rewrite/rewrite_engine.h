// The rewrite engine: rewords an article by sending it along a route of
// languages (zh → en → zh by default) through a translation back-end, within
// the account's limits, and puts the result back in the article's layout.
//
// What it does, in order:
//   - Layout: the article is split into lines; blank lines, each line's
//     leading and trailing blanks and its line break are kept aside and put
//     back at the end, since the service trims lines and drops blank ones.
//   - Chunking: a line longer than a piece is cut (text_splitter.h) into
//     pieces small enough that their translation into the route's longest
//     language (English runs about 3.3 times as long as Chinese) still fits
//     one request; pieces travel as lines of a request, packed up to the
//     account's characters a request (with a margin). Each hop packs its own
//     requests; a piece that has grown past the limit is cut again for that
//     hop and joined back after it.
//   - Rate: every request passes the account's process-wide RateLimiter.
//   - Side by side: up to one request a second's worth of requests are in
//     flight together; a piece goes on to its next hop as soon as its request
//     is back, and pieces are put back in order at the end.
//   - Retries: passing faults (the back-end says which) are tried again with
//     backoff and jitter, up to max_tries; a fault that does not heal, or the
//     last try, ends the whole rewrite with that answer. A partial result is
//     never returned as a success.
//   - Cancel: the token stops the rewrite; requests in flight are abandoned
//     within about 50 ms.
//
// rewrite_article blocks the calling thread until the rewrite has ended; it
// runs its requests on threads of its own. Progress is reported on the
// calling thread. Never throws. Texts are UTF-8.
#ifndef YANZHOU_REWRITE_REWRITE_ENGINE_H_
#define YANZHOU_REWRITE_REWRITE_ENGINE_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/text_splitter.h"
#include "rewrite/translation_backend.h"

namespace yz {

// Shared between the one who may cancel and the rewrite; copies share state.
class CancelToken {
 public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  // A token over a flag the caller sets itself (from a signal handler, say:
  // storing to a lock-free atomic is safe there).
  explicit CancelToken(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  void cancel() const { flag_->store(true); }
  bool cancelled() const { return flag_->load(); }
  const std::atomic<bool>* flag() const { return flag_.get(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

struct RewriteOptions {
  // Language codes of the program's language table, first and last the same
  // for a rewrite. A back-end that rewrites directly uses {first, first}.
  std::vector<std::string> route{"zh", "en", "zh"};
  // The whole of one request, after which it is given up (and tried again
  // as a network fault).
  std::chrono::milliseconds request_timeout{30000};
  // Tries of one request, the first included.
  int max_tries = 5;
  // The wait before the first retry; it doubles with every further try (up
  // to 8 s), never shorter than what the service asked for, plus jitter.
  std::chrono::milliseconds retry_backoff{400};
  // 1..3, handed to back-ends that rewrite directly.
  int strength = 1;
  // The share of the account's characters a request that is used; the rest
  // is margin.
  double char_margin = 0.95;
  // Characters of a spaced language (English, German, ...) per character of
  // Chinese, Japanese or Korean text.
  double expansion = 3.3;
  // Byte ranges of the article that must not be cut (placeholders).
  std::vector<WholeSpan> whole_spans;
};

struct RewriteProgress {
  int requests_done = 0;       // answered requests, retried ones included
  int requests_expected = 0;   // estimate of all requests, never below done + 1 while running
};
using ProgressCallback = std::function<void(const RewriteProgress&)>;

struct RewriteStats {
  int requests = 0;            // every request sent that got an answer or failed
  int retries = 0;             // requests sent again after a passing fault
  int refused_for_rate = 0;    // answers that said the rate was exceeded
  // Characters of the requests the service answered (both legs, each hop):
  // what the account is billed. Refused requests are not billed.
  std::vector<long long> billed_chars_per_hop;
  long long billed_chars = 0;
  std::chrono::milliseconds elapsed{0};
  std::vector<std::string> engines_used;  // back-end ids, in the order first used
};

struct RewriteFailure {
  std::int64_t error_code = 0;  // the service's code, or -1 for a local fault
  std::string error_msg;
  std::string advice;           // what to do, Chinese; may be empty
  int hop = 0;                  // the leg of the route that failed (0: the first)
};

struct RewriteOutcome {
  bool ok = false;
  bool cancelled = false;
  std::string result;  // ok: the reworded article in the article's layout
  // The text after the first hop, one entry per non-blank article line; on
  // a failure, the lines whose first hop was complete, in order.
  std::vector<std::string> intermediate_lines;
  std::optional<RewriteFailure> failure;  // set when neither ok nor cancelled
  RewriteStats stats;
};

// Rewrites with the first back-end; when it fails with a fault that does not
// heal, the next one takes the requests that remain (fallback order).
// Back-ends must outlive the call.
RewriteOutcome rewrite_article(std::string_view article,
                               const std::vector<const TranslationBackend*>& backends,
                               const RewriteOptions& options, const ProgressCallback& progress = {},
                               const CancelToken& cancel = CancelToken());

}  // namespace yz

#endif  // YANZHOU_REWRITE_REWRITE_ENGINE_H_
