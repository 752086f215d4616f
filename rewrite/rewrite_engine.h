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
//     account's characters a request, the last piece of a request cut at a
//     sentence end to fill it. Each hop packs its own requests; a piece that
//     has grown past the limit is cut again for that hop. Pieces cut apart
//     are joined back without a blank in a language written without blanks
//     (Chinese, Japanese) and with one in a spaced language where the cut
//     was at a blank or where two words meet (join_piece()).
//   - Requests: a later hop sends a request only when it can fill one, or
//     when nothing more can come for it, so each leg takes about as few
//     requests as its characters need; earlier hops go first.
//   - Rate: every request passes the account's process-wide RateLimiter; one
//     thread hands each free slot to the next request, and requests in flight
//     wait on the server side by side.
//   - Retries: a passing fault (the back-end says which) is tried again at
//     the next free slot with a small jitter, while the pieces behind it go
//     on; only when the same request fails again does the wait grow
//     (retry_backoff doubling), and never below what the service asked for
//     when it refused for rate. A partial result is never returned as a
//     success.
//   - Fallback: when the engine in use fails for good (a fault that does not
//     heal, the last try of a passing one, or it is not set up), the pieces
//     it has not finished start again from their source text with the next
//     back-end along that back-end's own route (one hop for a back-end that
//     rewrites directly); RewriteStats::fallbacks says so.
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
#include "translate/translation_backend.h"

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
  // A request that failed goes again at the next free slot; when the same
  // request fails again it waits this long first, doubling with every
  // further failure (up to 8 s), plus jitter. A refusal for rate waits at
  // least what the service asked for.
  std::chrono::milliseconds retry_backoff{400};
  // 1..3, handed to back-ends that rewrite directly.
  int strength = 1;
  // The share of the account's characters a request that is used; the rest
  // is margin. Lengths are counted in UTF-16 units, never fewer than the
  // characters the service counts, so the whole limit is safe to use.
  double char_margin = 1.0;
  // Characters of a spaced language (English, German, ...) per character of
  // Chinese, Japanese or Korean text.
  double expansion = 3.3;
  // Byte ranges of the article that must not be cut (placeholders).
  std::vector<WholeSpan> whole_spans;
};

struct RewriteProgress {
  int requests_done = 0;      // answered requests, retried ones included
  int requests_expected = 0;  // estimate of all requests, never below done + 1 while running
};
using ProgressCallback = std::function<void(const RewriteProgress&)>;

// An engine that failed for good and the one that took over the pieces it
// had not finished. Front ends show one line for it (fallback_notice()).
struct EngineFallback {
  std::string failed_engine;    // back-end id, "baidu"
  std::string failed_name;      // its display name, "百度翻译"
  std::int64_t error_code = 0;  // the service's code, or -1 for a local fault (not set up, network)
  std::string error_msg;        // why it failed
  std::string advice;           // what to do about it, Chinese; may be empty
  std::string next_engine;      // back-end id of the engine that took over
  std::string next_name;        // its display name
};

// The characters one engine's account was billed in a rewrite.
struct EngineBilling {
  std::string engine;   // back-end id, "baidu"
  std::string account;  // the back-end's account_key(): never a secret
  long long chars = 0;
};

struct RewriteStats {
  int requests = 0;          // every request sent that got an answer or failed
  int retries = 0;           // requests sent again after a passing fault
  int refused_for_rate = 0;  // answers that said the rate was exceeded
  // Characters of the requests the service answered (both legs, each hop):
  // what the account is billed. Refused requests are not billed. After a
  // fallback, the hops of both engines' routes add up by their position.
  std::vector<long long> billed_chars_per_hop;
  long long billed_chars = 0;
  // billed_chars split by the engine that answered, in the order first
  // billed: after a fallback, each engine's account is billed what it was
  // sent, so each is metered on its own.
  std::vector<EngineBilling> billed_per_engine;
  std::chrono::milliseconds elapsed{0};
  std::vector<std::string> engines_used;  // back-end ids, in the order first used
  // Every hand-over from one engine to the next, in order; empty when the
  // first engine did the whole rewrite.
  std::vector<EngineFallback> fallbacks;
};

struct RewriteFailure {
  std::int64_t error_code = 0;  // the service's code, or -1 for a local fault
  std::string error_msg;
  std::string advice;  // what to do, Chinese; may be empty
  int hop = 0;         // the leg of the route that failed (0: the first)
  // The article itself was refused before sending (markup that cannot be
  // read as its type): no service is at fault, and sending again will not help.
  bool article_refused = false;
};

struct RewriteOutcome {
  bool ok = false;
  bool cancelled = false;
  std::string result;  // ok: the reworded article in the article's layout
  // The text after the first hop, one entry per non-blank article line; on
  // a failure, the lines whose first hop was complete, in order. After a
  // fallback, each piece's first hop with the engine that finished it.
  std::vector<std::string> intermediate_lines;
  std::optional<RewriteFailure> failure;  // set when neither ok nor cancelled
  RewriteStats stats;
};

// Rewrites with the first back-end that is set up; when it fails for good,
// the next one takes the pieces that remain (fallback order). Back-ends must
// outlive the call. With no back-end set up, fails with the first one's
// reason and sends nothing.
RewriteOutcome rewrite_article(std::string_view article, const std::vector<const TranslationBackend*>& backends,
                               const RewriteOptions& options, const ProgressCallback& progress = {},
                               const CancelToken& cancel = CancelToken());

// One line for the user, Chinese: "百度翻译失败（54004 Please recharge），
// 未完成的部分已改由大模型改写完成".
std::string fallback_notice(const EngineFallback& fallback);

}  // namespace yz

#endif  // YANZHOU_REWRITE_REWRITE_ENGINE_H_
