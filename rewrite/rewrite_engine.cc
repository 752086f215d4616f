#include "rewrite/rewrite_engine.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "http/transfer.h"
#include "rewrite/article_layout.h"
#include "rewrite/rate_limiter.h"
#include "rewrite/route.h"

namespace yz {
namespace {

using Clock = std::chrono::steady_clock;

// Threads that wait on the service side by side; one more starts only when
// every one is busy, so a slow service at a high rate still fills its slots.
constexpr std::size_t kMaxSenders = 64;
// The jitter of a first retry, which otherwise goes at the next free slot.
constexpr double kFirstRetryJitterMs = 20;
constexpr double kLongestRetryWaitMs = 8000;
// What to do when no engine can be used.
constexpr char kSetUpAnEngine[] = "在设置中填好所选引擎的密钥，或换一个已设置好的引擎。";

// How much longer a text in `code` runs than the same text in Chinese.
double growth(std::string_view code, double expansion) {
  if (writes_without_blanks(code)) return 1.0;
  if (code == "kor") return 1.2;
  return expansion;
}

// A translated piece of a unit at one hop, and whether the text it came
// from was cut at a blank before it.
struct SubResult {
  std::string text;
  bool cut_at_blank = false;
};

// A part of an article line that travels its engine's whole route as one
// line of a request (or, where a hop's text is too long, as several).
struct Unit {
  int line = 0;
  std::string source;  // the article's text, where a fallback starts again
  std::string text;    // the input of the next hop
  std::string gap;     // the article's blanks after this unit within its line
  std::string first_hop_text;
  int engine = 0;  // the back-end working on it
  int hops_done = 0;
  bool done = false;
  // The current hop's translated pieces, in text order by their keys.
  std::map<std::vector<int>, SubResult> sub_results;
  int subs_left = 0;
};

// One line of a request: a whole unit, or a part of one at some hop. A
// piece's key orders it within its unit: cutting piece K gives K+{0} and
// K+{1}, which sort between K's neighbours.
struct Piece {
  int unit = 0;
  std::vector<int> key;
  std::string text;
  bool cut_at_blank = false;  // blanks stood between this piece and the one before
  std::size_t length = 0;     // UTF-16 units of text
};

Piece make_piece(int unit, std::vector<int> key, std::string_view text, bool cut_at_blank) {
  return Piece{unit, std::move(key), std::string(text), cut_at_blank, utf16_length(text)};
}

struct Query {
  int engine = 0;
  int hop = 0;
  std::vector<Piece> pieces;
  int failures = 0;  // tries of this request that failed so far
  Clock::time_point not_before{};
  // Characters as the service bills them, line breaks included.
  std::size_t billed_chars() const {
    std::size_t total = pieces.empty() ? 0 : pieces.size() - 1;
    for (const Piece& piece : pieces) total += code_point_count(piece.text);
    return total;
  }
};

// What the engine knows of one back-end once it is in use.
struct Engine {
  std::vector<std::string> route;
  std::size_t query_limit = 0;
  std::shared_ptr<RateLimiter> limiter;
  int hop_count() const { return static_cast<int>(route.size()) - 1; }
};

// A request with its slot of the rate limiter, waiting for a sender.
struct Job {
  Query query;
  RateLimiter::Clock::time_point slot;
};

class Rewrite {
 public:
  Rewrite(std::string_view article, const std::vector<const TranslationBackend*>& backends,
          const RewriteOptions& options, const ProgressCallback& progress, const CancelToken& cancel)
      : article_(article),
        backends_(backends),
        options_(options),
        progress_(progress),
        cancel_(cancel),
        engines_(backends.size()),
        abandoned_(std::make_unique<std::atomic<bool>[]>(backends.size())) {}

  RewriteOutcome run();

 private:
  // The first back-end from `from` on that is set up, -1 when none is; the
  // ones passed over are recorded as handing over to it.
  int next_usable(int from);
  // The back-end becomes the one in use: its route, limits and limiter, and
  // every unit not finished starts again from its source text with it.
  void activate(int engine);
  void restart_unfinished();
  void cut_units();
  void add_pieces(int unit_index, int hop);
  void finish_unit_hop(int unit_index, int hop);

  // Sending: one dispatcher hands slots to senders.
  void dispatch();
  void send_loop();
  struct Choice {
    std::size_t retry = SIZE_MAX;  // index into retries_, or
    int hop = -1;                  // a hop whose ready pieces go
  };
  std::optional<Choice> choose(Clock::time_point now, Clock::time_point& wake) const;
  bool more_may_come(int hop, Clock::time_point now) const;
  bool nothing_pending() const;
  Query take(const Choice& choice);
  Query pack(int hop);

  void handle(Query query, BackendReply reply);
  // Adds characters answered by backends_[engine] to its account's share.
  void bill_engine(int engine, long long chars);
  void schedule_retry(Query query, const BackendReply& reply);
  void engine_failed(const BackendReply& reply, int hop);
  void stop_all();
  bool finished() const { return units_done_ == static_cast<int>(units_.size()); }
  int estimate_requests() const;
  const Engine& active() const { return engines_[active_]; }

  std::string_view article_;
  const std::vector<const TranslationBackend*>& backends_;
  const RewriteOptions& options_;
  const ProgressCallback& progress_;
  const CancelToken& cancel_;

  std::vector<ArticleLine> lines_;
  std::vector<Engine> engines_;  // one per back-end, filled when it is first used
  // Set when a back-end is left or the rewrite stops: its requests in flight
  // are given up.
  std::unique_ptr<std::atomic<bool>[]> abandoned_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;       // the dispatcher and the progress loop wait on it
  std::condition_variable jobs_waiting_;  // senders wait on it
  std::atomic<bool> stop_{false};
  int active_ = 0;
  std::vector<Unit> units_;
  // The active engine's work, per hop of its route.
  std::vector<std::deque<Piece>> ready_;
  std::vector<std::size_t> ready_units_;  // UTF-16 units of ready_, a line break each
  std::vector<int> in_flight_;
  std::vector<Query> retries_;
  std::deque<Job> jobs_;
  std::vector<std::thread> senders_;  // started and joined by the dispatcher
  std::size_t idle_senders_ = 0;
  int units_done_ = 0;
  int requests_done_ = 0;
  std::optional<RewriteFailure> failure_;
  RewriteStats stats_;
  std::mt19937 jitter_{std::random_device{}()};
};

int Rewrite::next_usable(int from) {
  std::vector<std::pair<const TranslationBackend*, std::string>> passed_over;
  for (int e = from; e < static_cast<int>(backends_.size()); ++e) {
    if (!backends_[e]) continue;
    std::string reason = backends_[e]->unusable_reason();
    if (!reason.empty()) {
      passed_over.emplace_back(backends_[e], std::move(reason));
      continue;
    }
    const TranslationBackend& next = *backends_[e];
    for (auto& [backend, why] : passed_over) {
      stats_.fallbacks.push_back(EngineFallback{std::string(backend->id()), backend->display_name(),
                                                BackendReply::kLocalFailure, std::move(why), "", std::string(next.id()),
                                                next.display_name()});
    }
    return e;
  }
  return -1;
}

void Rewrite::activate(int engine) {
  active_ = engine;
  const TranslationBackend& backend = *backends_[engine];
  Engine& state = engines_[engine];
  state.route = options_.route.size() >= 2 ? options_.route : std::vector<std::string>{"zh", "en", "zh"};
  if (backend.rewrites_directly()) state.route = {state.route.front(), state.route.front()};
  const BackendLimits limits = backend.limits();
  state.query_limit =
      static_cast<std::size_t>(std::max(2.0, std::floor(limits.max_chars * std::min(1.0, options_.char_margin))));
  state.limiter = shared_rate_limiter(backend.account_key(), limits.requests_per_second);

  const int hops = state.hop_count();
  ready_.assign(hops, {});
  ready_units_.assign(hops, 0);
  in_flight_.assign(hops, 0);
  retries_.clear();
  if (static_cast<int>(stats_.billed_chars_per_hop.size()) < hops) stats_.billed_chars_per_hop.resize(hops, 0);
  restart_unfinished();
}

void Rewrite::restart_unfinished() {
  for (std::size_t u = 0; u < units_.size(); ++u) {
    Unit& unit = units_[u];
    if (unit.done) continue;
    unit.engine = active_;
    unit.text = unit.source;
    unit.hops_done = 0;
    unit.first_hop_text.clear();
    add_pieces(static_cast<int>(u), 0);
  }
}

// Units: each line cut so that a unit's translation at the route's longest
// hop still fits one request of the first engine.
void Rewrite::cut_units() {
  const Engine& engine = active();
  double largest = 1.0;
  for (std::size_t i = 1; i + 1 < engine.route.size(); ++i) {
    largest =
        std::max(largest, growth(engine.route[i], options_.expansion) / growth(engine.route[0], options_.expansion));
  }
  const std::size_t unit_limit =
      std::max<std::size_t>(2, static_cast<std::size_t>(static_cast<double>(engine.query_limit) / largest));

  lines_ = split_article_lines(article_);
  // Placeholders never straddle a line, so each line takes the spans inside it.
  std::size_t line_start = 0;
  for (std::size_t l = 0; l < lines_.size(); ++l) {
    const ArticleLine& line = lines_[l];
    const std::size_t text_start = line_start + line.lead.size();
    line_start += line.lead.size() + line.text.size() + line.trail.size() + line.line_end.size();
    if (line.text.empty()) continue;
    std::vector<WholeSpan> whole;
    for (const WholeSpan& span : options_.whole_spans) {
      if (span.first >= text_start && span.second <= text_start + line.text.size()) {
        whole.emplace_back(span.first - text_start, span.second - text_start);
      }
    }
    std::vector<std::size_t> cuts = split_points(line.text, unit_limit, whole);
    cuts.push_back(line.text.size());
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      std::string_view lead, trail;
      std::string_view core = trim_blanks(std::string_view(line.text).substr(from, cut - from), &lead, &trail);
      if (!core.empty()) {
        Unit unit;
        unit.line = static_cast<int>(l);
        unit.source = std::string(core);
        unit.gap = std::string(trail);
        if (!units_.empty() && units_.back().line == static_cast<int>(l)) units_.back().gap += lead;
        units_.push_back(std::move(unit));
      }
      from = cut;
    }
  }
}

void Rewrite::add_pieces(int unit_index, int hop) {
  Unit& unit = units_[unit_index];
  std::vector<std::size_t> cuts = split_points(unit.text, engines_[unit.engine].query_limit);
  cuts.push_back(unit.text.size());
  unit.sub_results.clear();
  unit.subs_left = 0;
  std::size_t from = 0;
  bool blank_before = false;
  for (std::size_t cut : cuts) {
    std::string_view lead, trail;
    std::string_view core = trim_blanks(std::string_view(unit.text).substr(from, cut - from), &lead, &trail);
    blank_before = blank_before || !lead.empty();
    if (!core.empty()) {
      Piece piece = make_piece(unit_index, {unit.subs_left}, core, blank_before);
      ready_units_[hop] += piece.length + 1;
      ready_[hop].push_back(std::move(piece));
      ++unit.subs_left;
      blank_before = false;
    }
    blank_before = blank_before || !trail.empty();
    from = cut;
  }
  if (unit.subs_left == 0) finish_unit_hop(unit_index, hop);  // nothing left to translate
}

void Rewrite::finish_unit_hop(int unit_index, int hop) {
  Unit& unit = units_[unit_index];
  const Engine& engine = engines_[unit.engine];
  const bool spaced = !writes_without_blanks(engine.route[hop + 1]);
  std::string joined;
  for (const auto& [key, part] : unit.sub_results) join_piece(joined, part.text, part.cut_at_blank, spaced);
  unit.text = std::move(joined);
  unit.sub_results.clear();
  if (hop == 0) unit.first_hop_text = unit.text;
  unit.hops_done = hop + 1;
  if (unit.hops_done == engine.hop_count()) {
    unit.done = true;
    ++units_done_;
  } else {
    add_pieces(unit_index, hop + 1);
  }
}

// Whether more pieces can still come for the hop soon: an earlier hop has
// pieces waiting, in flight, or a retry due at its next slot. A request
// that failed more than once and waits for longer holds nothing back.
bool Rewrite::more_may_come(int hop, Clock::time_point now) const {
  for (int h = 0; h < hop; ++h) {
    if (!ready_[h].empty() || in_flight_[h] > 0) return true;
  }
  const auto soon = now + std::chrono::milliseconds(static_cast<int>(kFirstRetryJitterMs) + 5);
  for (const Query& query : retries_) {
    if (query.hop < hop && query.not_before <= soon) return true;
  }
  return false;
}

bool Rewrite::nothing_pending() const {
  for (std::size_t h = 0; h < ready_.size(); ++h) {
    if (!ready_[h].empty() || in_flight_[h] > 0) return false;
  }
  return retries_.empty() && jobs_.empty();
}

std::optional<Rewrite::Choice> Rewrite::choose(Clock::time_point now, Clock::time_point& wake) const {
  // Retries that are due, the earliest hop first, the longest waiting first.
  std::optional<Choice> best;
  for (std::size_t i = 0; i < retries_.size(); ++i) {
    const Query& query = retries_[i];
    if (query.not_before > now) {
      wake = std::min(wake, query.not_before);
      continue;
    }
    if (!best || query.hop < retries_[best->retry].hop ||
        (query.hop == retries_[best->retry].hop && query.not_before < retries_[best->retry].not_before)) {
      best = Choice{i, -1};
    }
  }
  if (best) return best;
  // The earliest hop whose pieces fill a request, or that will get no more:
  // earlier hops open work for later ones, and later hops wait to go full.
  const std::size_t limit = active().query_limit;
  for (int h = 0; h < static_cast<int>(ready_.size()); ++h) {
    if (ready_[h].empty()) continue;
    if (h == 0 || ready_units_[h] > limit || !more_may_come(h, now)) return Choice{SIZE_MAX, h};
  }
  return std::nullopt;
}

Query Rewrite::pack(int hop) {
  Query query;
  query.engine = active_;
  query.hop = hop;
  const std::size_t limit = active().query_limit;
  std::size_t chars = 0;
  auto& ready = ready_[hop];
  while (!ready.empty()) {
    Piece& next = ready.front();
    const std::size_t with_break = query.pieces.empty() ? next.length : chars + 1 + next.length;
    if (query.pieces.empty() || with_break <= limit) {
      chars = with_break;
      ready_units_[hop] -= next.length + 1;
      query.pieces.push_back(std::move(next));
      ready.pop_front();
      continue;
    }
    // Top the request up with the next piece's first sentences, so requests
    // go full rather than one piece short.
    const std::size_t room = chars + 1 < limit ? limit - chars - 1 : 0;
    if (room >= std::max<std::size_t>(2, limit / 32)) {
      const std::size_t cut = fill_cut(next.text, room);
      std::string_view head_trail, rest_lead;
      std::string_view head = trim_blanks(std::string_view(next.text).substr(0, cut), nullptr, &head_trail);
      std::string_view rest = trim_blanks(std::string_view(next.text).substr(cut), &rest_lead);
      if (cut != 0 && !head.empty() && !rest.empty()) {
        std::vector<int> head_key = next.key;
        head_key.push_back(0);
        Piece first = make_piece(next.unit, std::move(head_key), head, next.cut_at_blank);
        next.key.push_back(1);
        Piece second = make_piece(next.unit, std::move(next.key), rest, !head_trail.empty() || !rest_lead.empty());
        ready_units_[hop] -= next.length;
        ready_units_[hop] += second.length;
        next = std::move(second);
        ++units_[next.unit].subs_left;
        query.pieces.push_back(std::move(first));
      }
    }
    break;
  }
  return query;
}

Query Rewrite::take(const Choice& choice) {
  if (choice.retry < retries_.size()) {
    Query query = std::move(retries_[choice.retry]);
    retries_.erase(retries_.begin() + static_cast<std::ptrdiff_t>(choice.retry));
    return query;
  }
  return pack(choice.hop);
}

void Rewrite::dispatch() {
  std::unique_lock lock(mutex_);
  while (!stop_ && !finished()) {
    Clock::time_point wake = Clock::now() + std::chrono::milliseconds(200);
    if (!choose(Clock::now(), wake)) {
      if (nothing_pending()) {
        // No piece waits, none is on its way, and yet units are unfinished:
        // never wait for an answer that cannot come.
        failure_ = RewriteFailure{BackendReply::kLocalFailure, "改写中断：有片段未能发出", "请重试。", 0};
        break;
      }
      changed_.wait_until(lock, wake);
      continue;
    }
    const int engine = active_;
    const std::shared_ptr<RateLimiter> limiter = engines_[engine].limiter;
    lock.unlock();
    // Given up when the engine is left (or the rewrite stops) meanwhile.
    const std::optional<RateLimiter::Clock::time_point> slot = limiter->acquire(&abandoned_[engine]);
    lock.lock();
    if (!slot) continue;
    // The choice is made again now that the slot is open: more may have
    // come back in the meantime, to fill this request better.
    std::optional<Choice> choice;
    if (!stop_ && engine == active_) choice = choose(Clock::now(), wake);
    Query query;
    if (choice) query = take(*choice);
    if (query.pieces.empty()) {
      limiter->release(*slot);
      continue;
    }
    ++in_flight_[query.hop];
    jobs_.push_back(Job{std::move(query), *slot});
    if (jobs_.size() > idle_senders_ && senders_.size() < kMaxSenders) {
      senders_.emplace_back([this] { send_loop(); });
    }
    jobs_waiting_.notify_one();
  }
  stop_all();
  lock.unlock();
  for (std::thread& sender : senders_) sender.join();
}

void Rewrite::send_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_senders_;
    jobs_waiting_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    --idle_senders_;
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const Engine& engine = engines_[job.query.engine];
    if (stop_ || abandoned_[job.query.engine]) {
      engine.limiter->release(job.slot);
      continue;
    }
    std::vector<std::string> lines;
    lines.reserve(job.query.pieces.size());
    for (const Piece& piece : job.query.pieces) lines.push_back(piece.text);
    const std::string from = engine.route[job.query.hop];
    const std::string to = engine.route[job.query.hop + 1];
    const TranslationBackend& backend = *backends_[job.query.engine];
    lock.unlock();
    // The next windows count from when this request really goes.
    const RateLimiter::Clock::time_point started = engine.limiter->restart(job.slot);
    CallOptions call;
    call.cancel = &abandoned_[job.query.engine];
    call.timeout = options_.request_timeout;
    call.strength = options_.strength;
    BackendReply reply;
    try {
      reply = backend.translate(lines, from, to, call);
    } catch (const std::exception&) {
      reply.status = ReplyStatus::kRetry;
      reply.error_code = BackendReply::kLocalFailure;
      reply.error_msg = "内存不足";
    }
    // An answer of the service's own tells when the request reached it.
    if (reply.status == ReplyStatus::kOk || reply.error_code != BackendReply::kLocalFailure) {
      engine.limiter->answered(started, RateLimiter::Clock::now());
    }
    lock.lock();
    if (job.query.engine == active_) --in_flight_[job.query.hop];
    if (!stop_) handle(std::move(job.query), std::move(reply));
    changed_.notify_all();
  }
}

void Rewrite::stop_all() {
  stop_ = true;
  for (std::size_t e = 0; e < backends_.size(); ++e) abandoned_[e] = true;
  jobs_waiting_.notify_all();
  changed_.notify_all();
}

void Rewrite::handle(Query query, BackendReply reply) {
  ++requests_done_;
  ++stats_.requests;
  const std::string engine_id(backends_[query.engine]->id());
  if (std::find(stats_.engines_used.begin(), stats_.engines_used.end(), engine_id) == stats_.engines_used.end()) {
    stats_.engines_used.push_back(engine_id);
  }
  if (reply.status == ReplyStatus::kOk && reply.lines.size() != query.pieces.size()) {
    reply.status = ReplyStatus::kRetry;
    reply.error_code = BackendReply::kLocalFailure;
    reply.error_msg = "返回结果行数不符";
  }
  if (reply.status == ReplyStatus::kOk) {
    // Billed even when the engine was left while it was on its way.
    const long long chars = static_cast<long long>(query.billed_chars());
    stats_.billed_chars_per_hop[query.hop] += chars;
    stats_.billed_chars += chars;
    bill_engine(query.engine, chars);
  }
  if (query.engine != active_) return;  // its pieces start again with the engine in use
  switch (reply.status) {
    case ReplyStatus::kOk:
      for (std::size_t i = 0; i < query.pieces.size(); ++i) {
        const Piece& piece = query.pieces[i];
        Unit& unit = units_[piece.unit];
        unit.sub_results[piece.key] = SubResult{std::string(trim_blanks(reply.lines[i])), piece.cut_at_blank};
        if (--unit.subs_left == 0) finish_unit_hop(piece.unit, query.hop);
      }
      return;
    case ReplyStatus::kCancelled:
      // Not asked for by this rewrite (its own stop ends before this): the
      // request goes again.
      query.not_before = Clock::now();
      retries_.push_back(std::move(query));
      return;
    case ReplyStatus::kSplit:
      if (query.pieces.size() > 1) {
        // Too much for the service at once: the halves go again on their own.
        Query second;
        second.engine = query.engine;
        second.hop = query.hop;
        second.failures = query.failures;
        const std::size_t half = query.pieces.size() / 2;
        second.pieces.assign(std::make_move_iterator(query.pieces.begin() + static_cast<std::ptrdiff_t>(half)),
                             std::make_move_iterator(query.pieces.end()));
        query.pieces.resize(half);
        query.not_before = second.not_before = Clock::now();
        retries_.push_back(std::move(query));
        retries_.push_back(std::move(second));
        ++stats_.retries;
        return;
      }
      break;  // a single piece too long for the service: this engine cannot do it
    case ReplyStatus::kRetry:
      if (reply.rate_limited) {
        ++stats_.refused_for_rate;
        active().limiter->slow_down();
      }
      if (++query.failures < options_.max_tries) {
        schedule_retry(std::move(query), reply);
        return;
      }
      break;
    case ReplyStatus::kFatal:
      break;
  }
  engine_failed(reply, query.hop);
}

void Rewrite::bill_engine(int engine, long long chars) {
  const TranslationBackend& backend = *backends_[engine];
  const std::string_view id = backend.id();
  std::string account = backend.account_key();
  for (EngineBilling& billing : stats_.billed_per_engine) {
    if (billing.engine == id && billing.account == account) {
      billing.chars += chars;
      return;
    }
  }
  stats_.billed_per_engine.push_back(EngineBilling{std::string(id), std::move(account), chars});
}

void Rewrite::schedule_retry(Query query, const BackendReply& reply) {
  ++stats_.retries;
  // The first retry goes at the next free slot; the wait grows only when the
  // same request fails again, and a refusal for rate waits what was asked.
  double ms = 0;
  if (query.failures >= 2) {
    ms = static_cast<double>(options_.retry_backoff.count()) * std::pow(2.0, std::min(query.failures - 2, 5));
  }
  if (reply.rate_limited) ms = std::max<double>(ms, reply.wait_ms);
  ms = std::min(ms, kLongestRetryWaitMs);
  if (ms == 0) {
    ms = std::uniform_real_distribution<double>(0, kFirstRetryJitterMs)(jitter_);
  } else {
    ms *= std::uniform_real_distribution<double>(1.0, 1.2)(jitter_);
  }
  query.not_before =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
  retries_.push_back(std::move(query));
}

void Rewrite::engine_failed(const BackendReply& reply, int hop) {
  const int failed = active_;
  const std::size_t recorded = stats_.fallbacks.size();
  const int next = next_usable(failed + 1);
  if (next < 0) {
    if (!failure_) failure_ = RewriteFailure{reply.error_code, reply.error_msg, reply.advice, hop};
    stop_all();
    return;
  }
  // The failed engine's hand-over first, then those passed over after it.
  const TranslationBackend& from = *backends_[failed];
  const TranslationBackend& to = *backends_[next];
  stats_.fallbacks.insert(stats_.fallbacks.begin() + static_cast<std::ptrdiff_t>(recorded),
                          EngineFallback{std::string(from.id()), from.display_name(), reply.error_code, reply.error_msg,
                                         reply.advice, std::string(to.id()), to.display_name()});
  abandoned_[failed] = true;  // what it still has in flight is given up
  jobs_waiting_.notify_all();
  activate(next);
}

int Rewrite::estimate_requests() const {
  // Characters still to go at each hop: known pieces, plus the texts of
  // earlier hops grown by the languages they turn into.
  const Engine& engine = active();
  const double limit = static_cast<double>(engine.query_limit);
  double expected = requests_done_;
  std::vector<double> chars(engine.hop_count(), 0.0);
  for (const Unit& unit : units_) {
    if (unit.done) continue;
    double length = static_cast<double>(utf16_length(unit.text));
    for (int h = unit.hops_done; h < engine.hop_count(); ++h) {
      chars[h] += length + 1;
      length *= growth(engine.route[h + 1], options_.expansion) / growth(engine.route[h], options_.expansion);
    }
  }
  for (int h = 0; h < engine.hop_count(); ++h) expected += std::ceil(chars[h] / limit);
  return static_cast<int>(expected);
}

RewriteOutcome Rewrite::run() {
  const Clock::time_point started = Clock::now();
  RewriteOutcome outcome;
  if (backends_.empty() || !backends_.front()) {
    outcome.failure = RewriteFailure{BackendReply::kLocalFailure, "没有可用的翻译引擎", kSetUpAnEngine};
    return outcome;
  }
  const int first = next_usable(0);
  if (first < 0) {
    // Nothing is set up: the first engine's reason, and nothing sent.
    outcome.failure = RewriteFailure{BackendReply::kLocalFailure, backends_.front()->unusable_reason(), kSetUpAnEngine};
    return outcome;
  }
  activate(first);
  cut_units();
  if (units_.empty()) {
    // Nothing to send: what the service itself answers for an empty text.
    outcome.failure =
        RewriteFailure{54000, "PARAM_FROM_TO_OR_Q_EMPTY", "必填参数为空：请检查是否少传参数（文章是否为空）。"};
    outcome.stats = stats_;
    return outcome;
  }
  restart_unfinished();

  // The process-wide set-up of the HTTP library happens here, not inside the
  // first request after its slot was counted.
  transfer_available();
  std::thread dispatcher([this] { dispatch(); });
  int reported_done = -1;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (cancel_.cancelled()) stop_all();
      if (stop_ || finished()) break;
      if (progress_ && requests_done_ != reported_done) {
        reported_done = requests_done_;
        RewriteProgress report{requests_done_, std::max(requests_done_ + 1, estimate_requests())};
        lock.unlock();
        progress_(report);
        lock.lock();
        continue;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    stop_all();
  }
  dispatcher.join();

  stats_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  outcome.stats = stats_;

  std::vector<std::string> texts(lines_.size());
  std::vector<std::string> first_hop(lines_.size());
  std::vector<bool> first_hop_done(lines_.size(), true);
  for (const Unit& unit : units_) {
    texts[unit.line] += unit.text;
    texts[unit.line] += unit.gap;
    if (unit.hops_done == 0 && !unit.done) first_hop_done[unit.line] = false;
    const bool spaced = !writes_without_blanks(engines_[unit.engine].route[1]);
    if (!first_hop[unit.line].empty() && spaced) first_hop[unit.line] += ' ';
    first_hop[unit.line] += unit.first_hop_text;
  }
  for (std::size_t l = 0; l < lines_.size(); ++l) {
    if (lines_[l].text.empty()) continue;
    if (!first_hop_done[l]) break;
    outcome.intermediate_lines.push_back(std::move(first_hop[l]));
  }
  if (failure_) {
    outcome.failure = failure_;
    return outcome;
  }
  if (!finished()) {
    outcome.cancelled = true;
    outcome.intermediate_lines.clear();
    return outcome;
  }
  if (progress_) progress_(RewriteProgress{requests_done_, requests_done_});
  // The last unit's gap of a line is empty: the line's trailing blanks are
  // kept by the layout itself.
  outcome.result = join_article_lines(lines_, texts);
  outcome.ok = true;
  return outcome;
}

}  // namespace

RewriteOutcome rewrite_article(std::string_view article, const std::vector<const TranslationBackend*>& backends,
                               const RewriteOptions& options, const ProgressCallback& progress,
                               const CancelToken& cancel) {
  try {
    Rewrite rewrite(article, backends, options, progress, cancel);
    return rewrite.run();
  } catch (const std::exception&) {
    RewriteOutcome outcome;
    outcome.failure =
        RewriteFailure{BackendReply::kLocalFailure, "内存不足", "关闭其他程序，或把文章分成几篇分别改写。"};
    return outcome;
  }
}

std::string fallback_notice(const EngineFallback& fallback) {
  std::string reason = fallback.error_msg;
  if (fallback.error_code != BackendReply::kLocalFailure && fallback.error_code != 0) {
    reason = std::to_string(fallback.error_code) + (reason.empty() ? "" : " " + reason);
  }
  return fallback.failed_name + "失败（" + reason + "），未完成的部分已改由" + fallback.next_name + "完成";
}

}  // namespace yz
