/*
 * Acts as a fake translation service. handle() checks the fields, AppID, signature, rate and
 * length in that order while holding mutex_. It records every request in arrivals_, ordered by
 * arrival time, with its outcome. It then acts out the next scripted fault, a cadence fault, or a
 * normal answer. The normal trans_result body is built by translate_line outside the lock.
 * answer() applies `delay` and turns the silent and drip flags into stalled responses. The query
 * methods summarise arrivals_ under the same mutex. Limits may change while the server runs, and
 * each request reads them once.
 */
#include "tests/support/tiered_fake_api.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "tests/support/fake_translate_api.h"
#include "text/ascii.h"

namespace yz {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the byte length of a UTF-8 sequence from its lead byte. A stray continuation byte (below
// 0xC0) counts as 1, so malformed text still moves forward. Example: 0xE4 gives 3.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Characters as the service counts them (code points).
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  // Counts one per lead byte. A truncated last sequence pushes i past the end, which simply ends
  // the loop. Example: "中a" counts 2.
  for (std::size_t i = 0; i < text.size(); i += sequence_length(static_cast<unsigned char>(text[i]))) ++count;
  return count;
}

// Strips ASCII blanks, carriage returns and the three-byte sequence below from both ends,
// repeating until none is left. Example: " \r\tx \r" gives "x".
std::string_view trim(std::string_view line) {
  auto blank_at_start = [](std::string_view s) -> std::size_t {
    if (s.empty()) return 0;
    if (is_ascii_blank(s[0]) || s[0] == '\r') return 1;
    if (s.substr(0, 3) == "\xE3\x80\x80") return 3;
    return 0;
  };
  while (std::size_t n = blank_at_start(line)) line.remove_prefix(n);
  for (;;) {
    if (!line.empty() && (is_ascii_blank(line.back()) || line.back() == '\r')) {
      line.remove_suffix(1);
    } else if (line.size() >= 3 && line.substr(line.size() - 3) == "\xE3\x80\x80") {
      line.remove_suffix(3);
    } else {
      break;
    }
  }
  return line;
}

// For these target codes, translate_line adds no "~" marks.
bool is_unspaced(std::string_view code) {
  return code == "zh" || code == "cht" || code == "yue" || code == "wyw" || code == "jp" || code == "th";
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string error_body(std::string_view code, std::string_view message) {
  return "{\"error_code\":" + FakeTranslateApi::json_quote(code) +
         ",\"error_msg\":" + FakeTranslateApi::json_quote(message) + "}";
}

}  // namespace

// It answers requests side by side (64 threads), each after `delay`.
TieredFakeApi::TieredFakeApi(std::string app_id, std::string secret_key, Limits limits)
    : LoopbackService(
          FakeTranslateApi::kPath, [this](const Request& request) { return answer(request); }, 64),
      app_id_(std::move(app_id)),
      secret_key_(std::move(secret_key)),
      limits_(limits) {}

TieredFakeApi::~TieredFakeApi() { stop(); }

// Existing marks are removed first, so text from an earlier spaced translation comes back plain.
// For a spaced target, each code point is followed by marks until `written` reaches
// llround(expansion × chars). Example with 3.3: the first character targets 3 and gets 2 marks.
// The second targets llround(6.6) = 7 and gets 3 marks.
std::string TieredFakeApi::translate_line(std::string_view to, std::string_view line, double expansion) {
  std::string plain;
  for (char c : line) {
    if (c != '~') plain.push_back(c);
  }
  if (to == "zh") {
    plain = replace_all(std::move(plain), "我们", "咱们");
    plain = replace_all(std::move(plain), "文章", "文稿");
    plain = replace_all(std::move(plain), "非常", "十分");
    return plain;
  }
  if (is_unspaced(to)) return plain;
  std::string out;
  std::size_t chars = 0, written = 0;
  for (std::size_t i = 0; i < plain.size();) {
    // The min keeps a truncated last sequence from reading past the end of `plain`.
    const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(plain[i])), plain.size() - i);
    out.append(plain, i, length);
    i += length;
    ++chars;
    ++written;
    const auto target = static_cast<std::size_t>(std::llround(expansion * static_cast<double>(chars)));
    while (written < target) {
      out.push_back('~');
      ++written;
    }
  }
  return out;
}

std::string TieredFakeApi::handle(const Request& request, int& status, bool& drip, bool& silent) {
  status = 200;
  const std::string q = request.field("q");
  Arrival arrival;
  arrival.at = request.arrived;
  arrival.app_id = request.field("appid");
  arrival.from = request.field("from");
  arrival.to = request.field("to");
  arrival.chars = count_chars(q);
  std::vector<std::string_view> lines;
  // Using <= also visits the final segment after the last newline. Segments that trim to nothing
  // are dropped. Example: "a\n\n b" gives ["a", "b"].
  for (std::size_t start = 0; start <= q.size();) {
    std::size_t end = q.find('\n', start);
    if (end == std::string::npos) end = q.size();
    std::string_view line = trim(std::string_view(q).substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  arrival.lines = lines.size();

  // Copying the expansion under the lock gives the whole answer one consistent value, even if
  // set_limits runs meanwhile.
  double expansion = 3.3;
  {
    std::lock_guard lock(mutex_);
    expansion = limits_.expansion;
    // Kept in the order of their arrival times, which a slower handler may
    // record after a later one.
    auto record = [&](std::string outcome) {
      arrival.outcome = std::move(outcome);
      const auto place = std::upper_bound(arrivals_.begin(), arrivals_.end(), arrival.at,
                                          [](Clock::time_point t, const Arrival& a) { return t < a.at; });
      arrivals_.insert(place, arrival);
    };
    // The rate counts every arrival of the account inside the second before
    // this one, refused ones included.
    auto& recent = recent_[arrival.app_id];
    while (!recent.empty() && arrival.at - recent.front() >= std::chrono::seconds(2)) recent.pop_front();
    // Entries up to two seconds old are kept, not one. A handler whose arrival time is earlier
    // than ones already recorded still finds the arrivals of the second before it. upper_bound
    // keeps the deque sorted. Example with a limit of 1: requests at 0 ms and 400 ms make the
    // second one refused. A request at 1000 ms sees 0 ms as exactly one second old, so that one is
    // not counted, but it still counts the refused 400 ms request and is refused.
    const auto place = std::upper_bound(recent.begin(), recent.end(), arrival.at);
    const auto inside = std::count_if(recent.begin(), place,
                                      [&](Clock::time_point t) { return arrival.at - t < std::chrono::seconds(1); });
    const bool over_rate = limits_.requests_per_second > 0 && inside >= limits_.requests_per_second;
    // The arrival is inserted before any check can refuse it, so refused requests weigh on later
    // rate checks.
    recent.insert(place, arrival.at);

    // The first empty field wins. Missing fields are checked before the AppID, the signature, the
    // rate and the length.
    for (const char* name : {"q", "from", "to", "appid", "salt", "sign"}) {
      if (request.field(name).empty()) {
        record("54000");
        return error_body("54000", "PARAM_FROM_TO_OR_Q_EMPTY");
      }
    }
    if (arrival.app_id != app_id_) {
      record("52003");
      return error_body("52003", "UNAUTHORIZED USER");
    }
    if (request.field("sign") != FakeTranslateApi::expected_sign(app_id_, q, request.field("salt"), secret_key_)) {
      record("54001");
      return error_body("54001", "Invalid Sign");
    }
    if (over_rate) {
      record("54003");
      return error_body("54003", "Invalid Access Limit");
    }
    // chars counts code points of q, line breaks included, and is compared against max_chars.
    if (static_cast<int>(arrival.chars) > limits_.max_chars) {
      record("too-long");
      return error_body("54000", "QUERY_TOO_LONG");
    }
    // accepted_ counts only requests that passed every check above, and it drives the fail_every
    // cadence.
    ++accepted_;
    // A scripted fault comes before the cadence and consumes one accepted request. kNone is
    // recorded as "ok" and is billed. kLineMissing is recorded as "fault" but still answers, one
    // line short.
    if (!faults_.empty()) {
      Fault fault = faults_.front();
      faults_.pop_front();
      record(fault.kind == Fault::Kind::kNone ? "ok" : "fault");
      switch (fault.kind) {
        case Fault::Kind::kNone:
          break;
        case Fault::Kind::kNotJson:
          return "<html><body>Service Unavailable</body></html>";
        case Fault::Kind::kApiError:
          return error_body(fault.code, fault.message);
        case Fault::Kind::kHttpStatus:
          status = fault.status;
          return "<html><body>Bad Gateway</body></html>";
        case Fault::Kind::kSilent:
          silent = true;
          return {};
        case Fault::Kind::kDrip:
          drip = true;
          return {};
        case Fault::Kind::kLineMissing:
          // Removes the last non-blank line from the answer.
          if (!lines.empty()) lines.pop_back();
          break;
        case Fault::Kind::kNoTransResult:
          return "{\"from\":\"" + arrival.from + "\",\"to\":\"" + arrival.to + "\"}";
      }
    } else if (fail_every_ > 0 && accepted_ % fail_every_ == 0 &&
               failed_once_.insert(arrival.from + "\n" + arrival.to + "\n" + q).second) {
      // failed_once_ is keyed on from, to and q. When insert reports a duplicate, the condition
      // fails and the request is answered normally. Example with n = 3: the third accepted request
      // fails, and its retry, as the fourth, is answered.
      record("fault");
      return error_body(cadence_code_, cadence_message_);
    } else {
      record("ok");
    }
  }
  // The translation is made outside the lock, so a long answer does not
  // hold back the arrival times of the requests behind it.
  std::string answer = "{\"from\":\"" + arrival.from + "\",\"to\":\"" + arrival.to + "\",\"trans_result\":[";
  // Builds one trans_result entry per remaining line, with the trimmed source and its fake
  // translation.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) answer += ',';
    answer += "{\"src\":" + FakeTranslateApi::json_quote(lines[i]) +
              ",\"dst\":" + FakeTranslateApi::json_quote(translate_line(arrival.to, lines[i], expansion)) + "}";
  }
  answer += "]}";
  return answer;
}

TieredFakeApi::Answer TieredFakeApi::answer(const Request& request) {
  // The request arrived once its headers were in (request.arrived); its
  // body followed.
  int status = 200;
  bool drip = false, silent = false;
  // handle runs before the delay, so arrival order and the rate checks do not depend on `delay`.
  std::string body = handle(request, status, drip, silent);
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    delay = limits_.delay;
  }
  // The delay applies to every answer, refusals and faults included.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  Answer answer;
  if (silent) {
    // A silent fault holds this handler thread for up to 30 s, or until the server stops, then
    // sends a 504 with no body.
    wait_for_stop(std::chrono::seconds(30));
    answer.status = 504;
    return answer;
  }
  if (drip) return drip_answer();
  answer.status = status;
  answer.body = std::move(body);
  // Only the status picks the type. A kNotJson fault keeps status 200, so its HTML page is
  // labelled application/json.
  answer.content_type = status == 200 ? "application/json" : "text/html";
  return answer;
}

TieredFakeApi::Answer TieredFakeApi::drip_answer() {
  Answer answer;
  // The first "{" is sent at once. Each later one waits a second, unless the server stops first.
  // An empty piece ends the body after 60 bytes or at stop.
  answer.next_piece = [this](std::size_t written) -> std::string {
    if (written >= 60) return {};
    if (written > 0 && wait_for_stop(std::chrono::seconds(1))) return {};
    return "{";
  };
  return answer;
}

void TieredFakeApi::set_limits(const Limits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
}

void TieredFakeApi::add_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void TieredFakeApi::fail_every(int n, std::string code, std::string message) {
  std::lock_guard lock(mutex_);
  // A negative n turns the cadence off. accepted_ is not reset, so the count continues from the
  // requests already accepted.
  fail_every_ = std::max(0, n);
  cadence_code_ = std::move(code);
  cadence_message_ = std::move(message);
}

void TieredFakeApi::add_api_error(std::string code, std::string message, int times) {
  // Each repetition queues one separate fault behind any already scripted.
  for (int i = 0; i < times; ++i) add_fault(Fault{Fault::Kind::kApiError, code, message, 0});
}

std::vector<TieredFakeApi::Arrival> TieredFakeApi::arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

int TieredFakeApi::refused_for_rate() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(arrivals_.begin(), arrivals_.end(), [](const Arrival& a) { return a.outcome == "54003"; }));
}

int TieredFakeApi::refused_for_length() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(arrivals_.begin(), arrivals_.end(), [](const Arrival& a) { return a.outcome == "too-long"; }));
}

// The times are copied under the lock, then sorted and scanned outside it. A two-pointer window
// keeps each span under one second. Example: 0, 0.5, 0.9 and 1.2 s give at most 3.
int TieredFakeApi::busiest_second() const {
  std::vector<Clock::time_point> times;
  {
    std::lock_guard lock(mutex_);
    for (const Arrival& a : arrivals_) times.push_back(a.at);
  }
  std::sort(times.begin(), times.end());
  int busiest = 0;
  std::size_t first = 0;
  for (std::size_t last = 0; last < times.size(); ++last) {
    while (times[last] - times[first] >= std::chrono::seconds(1)) ++first;
    busiest = std::max(busiest, static_cast<int>(last - first + 1));
  }
  return busiest;
}

// Only "ok" outcomes are billed. Faults, including kLineMissing and cadence failures, and refusals
// add nothing.
long long TieredFakeApi::billed_chars() const {
  std::lock_guard lock(mutex_);
  long long total = 0;
  for (const Arrival& a : arrivals_) {
    if (a.outcome == "ok") total += static_cast<long long>(a.chars);
  }
  return total;
}

}  // namespace yz
