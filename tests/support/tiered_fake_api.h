// TieredFakeApi: a local server that behaves like the translation API under
// an account's limits, for tests and benchmarks of the rewrite engine. A
// LoopbackService: it listens on 127.0.0.1 on a port the system picks.
//
// Like the real service it
//   - checks q, from, to, appid, salt and sign (54000, 52003, 54001);
//   - refuses a request when the account already had `requests_per_second`
//     requests inside the last second (54003 "Invalid Access Limit"), counted
//     at arrival (when its headers are in), refused ones included, per AppID;
//   - refuses a q longer than `max_chars` characters, line breaks included
//     (54000 "QUERY_TOO_LONG": the real service's answer is not documented;
//     this one does not heal, so a test sees the fault at once);
//   - trims every line of q and drops blank lines, answering one
//     trans_result entry per remaining line;
//   - answers after `delay` and escapes non-ASCII as \uXXXX.
// Its "translation" is reversible and easy to check: into a spaced language
// (English, German, ...) every character is followed by "~" marks so that
// the text runs `expansion` times as long; into Chinese the marks are taken
// out and a few words swapped (我们 → 咱们, 文章 → 文稿, 非常 → 十分); into
// another unspaced language the marks are taken out. So zh → en → zh gives
// the article back with the swaps, whatever the pieces were cut into.
//
// Scripted faults replace the answers of the next requests, one each, in
// order: an API error, an HTTP status, silence, a body dripping one byte a
// second, a line missing, no trans_result. A cadence of faults (fail_every)
// fails every n-th accepted request once with an API error.
//
// It listens with a backlog wide enough for a burst of connections, and
// answers requests side by side (64 threads), each after `delay`.
//
// Thread-safe; the server runs its handlers on its own threads.
#ifndef YANZHOU_TESTS_SUPPORT_TIERED_FAKE_API_H_
#define YANZHOU_TESTS_SUPPORT_TIERED_FAKE_API_H_

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/loopback_service.h"

namespace yz {

class TieredFakeApi : public test::LoopbackService {
 public:
  struct Limits {
    int requests_per_second = 1;  // 0: no limit
    int max_chars = 1000;
    double expansion = 3.3;
    std::chrono::milliseconds delay{0};
  };

  struct Fault {
    // kNone answers as usual (to let requests through before a fault);
    // kNotJson answers 200 with an HTML page.
    enum class Kind { kNone, kApiError, kHttpStatus, kSilent, kDrip, kLineMissing, kNoTransResult, kNotJson };
    Kind kind = Kind::kApiError;
    std::string code;     // kApiError
    std::string message;  // kApiError
    int status = 502;     // kHttpStatus
    static Fault of(Kind kind) {
      Fault fault;
      fault.kind = kind;
      return fault;
    }
  };

  // One request as it arrived.
  struct Arrival {
    std::chrono::steady_clock::time_point at;
    std::string app_id;
    std::string from, to;
    std::size_t chars = 0;  // characters of q, line breaks included
    std::size_t lines = 0;  // non-blank lines of q
    std::string outcome;    // "ok", "54003", "fault", ...
  };

  TieredFakeApi(std::string app_id, std::string secret_key, Limits limits);
  ~TieredFakeApi() override;  // stops the server

  // start() and stop() are the LoopbackService's.
  std::string endpoint_url() const { return url(); }

  void set_limits(const Limits& limits);
  void add_fault(Fault fault);
  void add_api_error(std::string code, std::string message, int times = 1);
  // From now on every n-th request that passes the checks (signature, rate,
  // length) is answered with this API error, unless the same text (q, from,
  // to) already failed this way: a request fails once, and its retry is
  // counted like any other request. n = 0 turns the cadence off.
  void fail_every(int n, std::string code, std::string message);

  std::vector<Arrival> arrivals() const;
  // Requests refused for the rate, and for their length.
  int refused_for_rate() const;
  int refused_for_length() const;
  // The most requests that arrived inside any one second.
  int busiest_second() const;
  // Characters of the requests answered with a translation.
  long long billed_chars() const;

  // The fake's translation of one trimmed line (UTF-8).
  static std::string translate_line(std::string_view to, std::string_view line, double expansion);

 private:
  // The answer to a request, after `delay`: a translation, a refusal or a
  // scripted fault.
  Answer answer(const Request& request);
  // The body of the answer, with its status, or the fault to act out.
  std::string handle(const Request& request, int& status, bool& drip, bool& silent);
  // One "{" a second for a minute, or until the server stops.
  Answer drip_answer();

  const std::string app_id_;
  const std::string secret_key_;

  mutable std::mutex mutex_;
  Limits limits_;
  std::deque<Fault> faults_;
  std::vector<Arrival> arrivals_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> recent_;  // per AppID
  int fail_every_ = 0;
  std::string cadence_code_, cadence_message_;
  long long accepted_ = 0;
  std::set<std::string> failed_once_;  // from, to and q of requests the cadence failed
};

}  // namespace yz

#endif  // YANZHOU_TESTS_SUPPORT_TIERED_FAKE_API_H_
