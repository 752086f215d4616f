#include "rewrite/rewrite_engine.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "rewrite/article_layout.h"
#include "rewrite/rate_limiter.h"

namespace yz {
namespace {

using Clock = std::chrono::steady_clock;

// Languages written without blanks between words: pieces of one text in
// these are joined without a blank, and they grow little in translation.
bool is_unspaced(std::string_view code) {
  return code == "zh" || code == "cht" || code == "yue" || code == "wyw" || code == "jp" || code == "th";
}

// How much longer a text in `code` runs than the same text in Chinese.
double growth(std::string_view code, double expansion) {
  if (is_unspaced(code)) return 1.0;
  if (code == "kor") return 1.2;
  return expansion;
}

// A part of an article line that travels the whole route as one line of a
// request (or, where a hop's text has grown too long, as several).
struct Unit {
  int line = 0;
  std::string text;     // the input of the next hop
  std::string gap;      // the article's blanks after this unit within its line
  std::string first_hop_text;
  int hops_done = 0;
  // The current hop's translated pieces, in text order by their keys.
  std::map<std::vector<int>, std::string> sub_results;
  int subs_left = 0;
};

// One line of a request: a whole unit, or a part of one at some hop. A
// piece's key orders it within its unit: cutting piece K gives K+{0} and
// K+{1}, which sort between K's neighbours.
struct Piece {
  int unit = 0;
  std::vector<int> key;
  std::string text;
};

struct Query {
  int hop = 0;
  std::vector<Piece> pieces;
  int tries = 0;
  Clock::time_point not_before{};
  // Characters as the service bills them, line breaks included.
  std::size_t billed_chars() const {
    std::size_t total = pieces.empty() ? 0 : pieces.size() - 1;
    for (const Piece& piece : pieces) total += code_point_count(piece.text);
    return total;
  }
};

class Rewrite {
 public:
  Rewrite(std::string_view article, const std::vector<const TranslationBackend*>& backends,
          const RewriteOptions& options, const ProgressCallback& progress, const CancelToken& cancel)
      : article_(article), backends_(backends), options_(options), progress_(progress), cancel_(cancel) {}

  RewriteOutcome run();

 private:
  bool prepare();
  void worker();
  // Which work would go next; false when none may go now.
  bool choose(std::size_t& retry_index, int& hop) const;
  std::optional<Query> take(std::size_t retry_index, int hop);
  Query pack(int hop);
  void add_pieces(int unit_index, int hop);
  void handle(Query query, BackendReply reply, int backend_index);
  void finish_unit_hop(int unit_index, int hop);
  void fail(const BackendReply& reply, int hop);
  bool finished() const { return units_done_ == static_cast<int>(units_.size()); }
  bool hop_may_grow(int hop) const;
  int estimate_requests() const;
  int hop_count() const { return static_cast<int>(route_.size()) - 1; }
  std::size_t query_limit() const { return query_limit_; }
  Clock::duration backoff(const Query& query, int wait_ms);

  std::string_view article_;
  const std::vector<const TranslationBackend*>& backends_;
  const RewriteOptions& options_;
  const ProgressCallback& progress_;
  const CancelToken& cancel_;

  std::vector<std::string> route_;
  std::vector<ArticleLine> lines_;
  std::size_t query_limit_ = 0;
  std::vector<std::shared_ptr<RateLimiter>> limiters_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  std::vector<Unit> units_;
  std::vector<std::deque<Piece>> ready_;      // per hop
  std::vector<int> in_flight_per_hop_;
  std::vector<Query> retries_;
  int units_done_ = 0;
  int backend_index_ = 0;
  int requests_done_ = 0;
  std::optional<RewriteFailure> failure_;
  RewriteStats stats_;
  std::mt19937 jitter_{std::random_device{}()};
};

bool Rewrite::prepare() {
  const TranslationBackend& first = *backends_.front();
  route_ = options_.route;
  if (route_.size() < 2) route_ = {"zh", "en", "zh"};
  if (first.rewrites_directly()) route_ = {route_.front(), route_.front()};

  const BackendLimits limits = first.limits();
  query_limit_ = static_cast<std::size_t>(std::max(2.0, std::floor(limits.max_chars * options_.char_margin)));
  // A unit's translation at the route's longest hop must still fit one
  // request, so units are cut by the largest growth along the route.
  double largest = 1.0;
  for (std::size_t i = 1; i + 1 < route_.size(); ++i) {
    largest = std::max(largest, growth(route_[i], options_.expansion) / growth(route_[0], options_.expansion));
  }
  const std::size_t unit_limit = std::max<std::size_t>(2, static_cast<std::size_t>(query_limit_ / largest));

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
        unit.text = std::string(core);
        unit.gap = std::string(trail);
        if (!units_.empty() && units_.back().line == static_cast<int>(l)) units_.back().gap += lead;
        units_.push_back(std::move(unit));
      }
      from = cut;
    }
  }
  ready_.assign(hop_count(), {});
  in_flight_per_hop_.assign(hop_count(), 0);
  stats_.billed_chars_per_hop.assign(hop_count(), 0);
  for (std::size_t u = 0; u < units_.size(); ++u) add_pieces(static_cast<int>(u), 0);

  for (const TranslationBackend* backend : backends_) {
    limiters_.push_back(shared_rate_limiter(backend->account_key(), backend->limits().requests_per_second));
  }
  return !units_.empty();
}

void Rewrite::add_pieces(int unit_index, int hop) {
  Unit& unit = units_[unit_index];
  std::vector<std::size_t> cuts = split_points(unit.text, query_limit_);
  cuts.push_back(unit.text.size());
  unit.sub_results.clear();
  unit.subs_left = 0;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    std::string_view core = trim_blanks(std::string_view(unit.text).substr(from, cut - from));
    if (!core.empty()) {
      ready_[hop].push_back(Piece{unit_index, {unit.subs_left}, std::string(core)});
      ++unit.subs_left;
    }
    from = cut;
  }
  if (unit.subs_left == 0) finish_unit_hop(unit_index, hop);  // nothing left to translate
}

// Whether more pieces can still arrive for the hop: an earlier hop has work
// waiting, in flight or to be retried.
bool Rewrite::hop_may_grow(int hop) const {
  for (int h = 0; h < hop; ++h) {
    if (!ready_[h].empty() || in_flight_per_hop_[h] > 0) return true;
  }
  for (const Query& query : retries_) {
    if (query.hop < hop) return true;
  }
  return false;
}

bool Rewrite::choose(std::size_t& retry_index, int& hop) const {
  const Clock::time_point now = Clock::now();
  retry_index = retries_.size();
  hop = -1;
  for (std::size_t i = 0; i < retries_.size(); ++i) {
    if (retries_[i].not_before <= now) {
      retry_index = i;
      return true;
    }
  }
  // A later hop first when it fills a request, or when nothing more will
  // come for it, so results complete early and few requests go half empty.
  for (int h = hop_count() - 1; h >= 1; --h) {
    if (ready_[h].empty()) continue;
    std::size_t chars = 0;
    for (const Piece& piece : ready_[h]) {
      chars += utf16_length(piece.text) + 1;
      if (chars >= query_limit_ * 9 / 10) break;
    }
    if (chars >= query_limit_ * 9 / 10 || !hop_may_grow(h)) {
      hop = h;
      return true;
    }
  }
  if (!ready_[0].empty()) {
    hop = 0;
    return true;
  }
  // A half-filled request rather than an idle slot, once no earlier request
  // that could add to it is on its way.
  for (int h = hop_count() - 1; h >= 1; --h) {
    if (ready_[h].empty()) continue;
    bool earlier_in_flight = false;
    for (int e = 0; e < h; ++e) earlier_in_flight = earlier_in_flight || in_flight_per_hop_[e] > 0;
    if (!earlier_in_flight) {
      hop = h;
      return true;
    }
  }
  return false;
}

Query Rewrite::pack(int hop) {
  Query query;
  query.hop = hop;
  std::size_t chars = 0;
  auto& ready = ready_[hop];
  while (!ready.empty()) {
    Piece& next = ready.front();
    const std::size_t length = utf16_length(next.text);
    const std::size_t with_break = query.pieces.empty() ? length : chars + 1 + length;
    if (query.pieces.empty() || with_break <= query_limit_) {
      chars = with_break;
      query.pieces.push_back(std::move(next));
      ready.pop_front();
      continue;
    }
    // Top the request up with the next piece's first sentences, so requests
    // go full rather than one piece short.
    const std::size_t room = query_limit_ - chars - 1;
    if (room >= query_limit_ / 8) {
      const std::size_t cut = fill_cut(next.text, room);
      std::string_view head = trim_blanks(std::string_view(next.text).substr(0, cut));
      std::string_view rest = trim_blanks(std::string_view(next.text).substr(cut));
      if (cut != 0 && !head.empty() && !rest.empty()) {
        Piece first{next.unit, next.key, std::string(head)};
        first.key.push_back(0);
        next.key.push_back(1);
        next.text = std::string(rest);
        ++units_[next.unit].subs_left;
        query.pieces.push_back(std::move(first));
      }
    }
    break;
  }
  return query;
}

std::optional<Query> Rewrite::take(std::size_t retry_index, int hop) {
  if (retry_index < retries_.size()) {
    Query query = std::move(retries_[retry_index]);
    retries_.erase(retries_.begin() + static_cast<std::ptrdiff_t>(retry_index));
    return query;
  }
  if (hop >= 0) return pack(hop);
  return std::nullopt;
}

Clock::duration Rewrite::backoff(const Query& query, int wait_ms) {
  const int exponent = std::min(query.tries - 1, 5);
  double ms = std::max<double>(wait_ms, static_cast<double>(options_.retry_backoff.count()) * std::pow(2.0, exponent));
  ms = std::min(ms, 8000.0);
  std::uniform_real_distribution<double> spread(1.0, 1.3);
  ms *= spread(jitter_);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

void Rewrite::finish_unit_hop(int unit_index, int hop) {
  Unit& unit = units_[unit_index];
  const std::string& target = route_[hop + 1];
  std::string joined;
  for (const auto& [key, part] : unit.sub_results) {
    if (!joined.empty() && !is_unspaced(target)) joined += ' ';
    joined += part;
  }
  unit.text = std::move(joined);
  unit.sub_results.clear();
  if (hop == 0) unit.first_hop_text = unit.text;
  unit.hops_done = hop + 1;
  if (unit.hops_done == hop_count()) {
    ++units_done_;
  } else {
    add_pieces(unit_index, hop + 1);
  }
}

void Rewrite::fail(const BackendReply& reply, int hop) {
  if (!failure_) {
    failure_ = RewriteFailure{reply.error_code, reply.error_msg, reply.advice, hop};
  }
  stop_ = true;
}

void Rewrite::handle(Query query, BackendReply reply, int backend_index) {
  ++requests_done_;
  ++stats_.requests;
  const std::string engine(backends_[backend_index]->id());
  if (std::find(stats_.engines_used.begin(), stats_.engines_used.end(), engine) == stats_.engines_used.end()) {
    stats_.engines_used.push_back(engine);
  }
  switch (reply.status) {
    case ReplyStatus::kOk: {
      if (reply.lines.size() != query.pieces.size()) {
        reply.status = ReplyStatus::kRetry;
        reply.error_code = BackendReply::kLocalFailure;
        reply.error_msg = "返回结果行数不符";
        break;
      }
      const long long chars = static_cast<long long>(query.billed_chars());
      stats_.billed_chars_per_hop[query.hop] += chars;
      stats_.billed_chars += chars;
      for (std::size_t i = 0; i < query.pieces.size(); ++i) {
        const Piece& piece = query.pieces[i];
        Unit& unit = units_[piece.unit];
        std::string_view text = trim_blanks(reply.lines[i]);
        unit.sub_results[piece.key] = std::string(text);
        if (--unit.subs_left == 0) finish_unit_hop(piece.unit, query.hop);
      }
      return;
    }
    case ReplyStatus::kCancelled:
      return;
    default:
      break;
  }
  if (reply.status == ReplyStatus::kSplit && query.pieces.size() > 1) {
    // Too much for the service at once: the halves go again on their own.
    Query second;
    second.hop = query.hop;
    second.tries = query.tries;
    const std::size_t half = query.pieces.size() / 2;
    second.pieces.assign(std::make_move_iterator(query.pieces.begin() + static_cast<std::ptrdiff_t>(half)),
                         std::make_move_iterator(query.pieces.end()));
    query.pieces.resize(half);
    retries_.push_back(std::move(query));
    retries_.push_back(std::move(second));
    ++stats_.retries;
    return;
  }
  if (reply.status == ReplyStatus::kRetry) {
    if (reply.rate_limited) {
      ++stats_.refused_for_rate;
      limiters_[backend_index]->slow_down();
    }
    ++query.tries;
    if (query.tries < options_.max_tries) {
      ++stats_.retries;
      query.not_before = Clock::now() + backoff(query, reply.wait_ms);
      retries_.push_back(std::move(query));
      return;
    }
    fail(reply, query.hop);
    return;
  }
  // A fault that does not heal (or a piece too long to split further): the
  // next back-end takes over, if there is one.
  if (reply.status == ReplyStatus::kFatal && backend_index == backend_index_ &&
      backend_index_ + 1 < static_cast<int>(backends_.size()) &&
      backends_[backend_index_ + 1]->unusable_reason().empty()) {
    ++backend_index_;
    query.tries = 0;
    query.not_before = Clock::now();
    retries_.push_back(std::move(query));
    return;
  }
  if (reply.status == ReplyStatus::kFatal && backend_index < backend_index_) {
    // Sent before the switch: the new back-end tries it.
    query.tries = 0;
    retries_.push_back(std::move(query));
    return;
  }
  fail(reply, query.hop);
}

void Rewrite::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t retry_index = 0;
    int hop = -1;
    for (;;) {
      if (stop_ || finished()) return;
      if (choose(retry_index, hop)) break;
      // Wake for the next retry that falls due, or when anything changes.
      Clock::time_point wake = Clock::now() + std::chrono::milliseconds(200);
      for (const Query& query : retries_) wake = std::min(wake, query.not_before);
      changed_.wait_until(lock, wake);
    }
    const int backend_index = backend_index_;
    lock.unlock();
    std::optional<Clock::time_point> slot = limiters_[backend_index]->acquire(&stop_);
    lock.lock();
    if (!slot) return;
    if (stop_ || !choose(retry_index, hop) || backend_index != backend_index_) {
      // Another worker took the work while this one waited for its turn.
      limiters_[backend_index]->release(*slot);
      continue;
    }
    std::optional<Query> query = take(retry_index, hop);
    if (!query || query->pieces.empty()) {
      limiters_[backend_index]->release(*slot);
      continue;
    }
    ++in_flight_per_hop_[query->hop];
    std::vector<std::string> lines;
    lines.reserve(query->pieces.size());
    for (const Piece& piece : query->pieces) lines.push_back(piece.text);
    const std::string from = route_[query->hop];
    const std::string to = route_[query->hop + 1];
    lock.unlock();
    // The next windows count from when this request really goes.
    limiters_[backend_index]->restart(*slot);

    CallOptions call;
    call.cancel = &stop_;
    call.timeout = options_.request_timeout;
    call.strength = options_.strength;
    BackendReply reply;
    try {
      reply = backends_[backend_index]->translate(lines, from, to, call);
    } catch (const std::exception&) {
      reply.status = ReplyStatus::kRetry;
      reply.error_code = BackendReply::kLocalFailure;
      reply.error_msg = "内存不足";
    }

    lock.lock();
    --in_flight_per_hop_[query->hop];
    if (!stop_) handle(std::move(*query), std::move(reply), backend_index);
    changed_.notify_all();
  }
}

int Rewrite::estimate_requests() const {
  // Characters still to go at each hop: known pieces, plus the texts of
  // earlier hops grown by the languages they turn into.
  const double limit = static_cast<double>(query_limit_);
  double expected = requests_done_;
  std::vector<double> chars(hop_count(), 0.0);
  for (const Unit& unit : units_) {
    if (unit.hops_done >= hop_count()) continue;
    double length = static_cast<double>(utf16_length(unit.text));
    for (int h = unit.hops_done; h < hop_count(); ++h) {
      chars[h] += length + 1;
      length *= growth(route_[h + 1], options_.expansion) / growth(route_[h], options_.expansion);
    }
  }
  for (int h = 0; h < hop_count(); ++h) expected += std::ceil(chars[h] / limit);
  return static_cast<int>(expected);
}

RewriteOutcome Rewrite::run() {
  const Clock::time_point started = Clock::now();
  RewriteOutcome outcome;
  if (backends_.empty() || !backends_.front()) {
    outcome.failure = RewriteFailure{BackendReply::kLocalFailure, "没有可用的翻译引擎", ""};
    return outcome;
  }
  if (std::string reason = backends_.front()->unusable_reason(); !reason.empty()) {
    outcome.failure = RewriteFailure{BackendReply::kLocalFailure, reason, ""};
    return outcome;
  }
  if (!prepare()) {
    // Nothing to send: what the service itself answers for an empty text.
    outcome.failure = RewriteFailure{54000, "PARAM_FROM_TO_OR_Q_EMPTY",
                                     "必填参数为空：请检查是否少传参数（文章是否为空）。"};
    return outcome;
  }

  // Workers: enough to keep one second's worth of requests in flight.
  const double rate = backends_.front()->limits().requests_per_second;
  const int workers = std::clamp(static_cast<int>(std::ceil(rate)), 1, 32);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (int i = 0; i < workers; ++i) threads.emplace_back([this] { worker(); });

  int reported_done = -1;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (cancel_.cancelled()) stop_ = true;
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
    stop_ = true;
    changed_.notify_all();
  }
  for (std::thread& thread : threads) thread.join();

  stats_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  outcome.stats = stats_;

  std::vector<std::string> texts(lines_.size());
  std::vector<std::string> first_hop(lines_.size());
  std::vector<bool> first_hop_done(lines_.size(), true);
  const bool first_unspaced = is_unspaced(route_[1]);
  for (const Unit& unit : units_) {
    texts[unit.line] += unit.text;
    texts[unit.line] += unit.gap;
    if (unit.hops_done == 0) first_hop_done[unit.line] = false;
    if (!first_hop[unit.line].empty() && !first_unspaced) first_hop[unit.line] += ' ';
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

RewriteOutcome rewrite_article(std::string_view article,
                               const std::vector<const TranslationBackend*>& backends,
                               const RewriteOptions& options, const ProgressCallback& progress,
                               const CancelToken& cancel) {
  try {
    Rewrite rewrite(article, backends, options, progress, cancel);
    return rewrite.run();
  } catch (const std::exception&) {
    RewriteOutcome outcome;
    outcome.failure = RewriteFailure{BackendReply::kLocalFailure, "内存不足", ""};
    return outcome;
  }
}

}  // namespace yz
