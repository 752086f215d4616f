// The rewrite engine's wall time against what an account's tier allows.
//
// A local fake of the translation API keeps the tier's limits as strictly as
// the real service (requests inside any one second, characters a request)
// and answers after a fixed delay, with English about 3.3 times as long as
// the Chinese; it listens with a backlog wide enough that no burst of
// connections is dropped, so the figures are the engine's. The fault cases
// have every third accepted request fail once with 52001. Each case
// rewrites one article and reports:
//   floor   = (fewest requests + retries - 1) / requests a second + 2 x delay,
//             where the fewest requests are the characters of each leg
//             divided by the characters a request, rounded up: the requests
//             (retried ones included) spaced by the rate limit plus one chain
//             of two legs waiting on the server;
//   ratio   = wall time / floor (goals: standard 1.2, advanced 1.15, advanced
//             with faults 1.4);
//   requests, fewest, retries, refused (requests the fake refused for rate:
//             must be 0).
// Three repetitions each; the medians are what count. With YZ_BENCH_ARRIVALS
// set, every request the fake saw is listed on standard error (time, target
// language, characters, outcome).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/allocator_tuning.h"
#include "rewrite/rewrite_engine.h"
#include "rewrite/text_splitter.h"
#include "tests/support/sample_article.h"
#include "tests/support/tiered_fake_api.h"
#include "translate/baidu_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

void rewrite_on_tier(benchmark::State& state, int requests_per_second, int max_chars, std::size_t article_chars,
                     bool faults) {
  static int account = 0;
  const std::string app_id = "bench" + std::to_string(++account);
  yz::TieredFakeApi::Limits limits;
  limits.requests_per_second = requests_per_second;
  limits.max_chars = max_chars;
  limits.delay = std::chrono::milliseconds(state.range(0));
  yz::TieredFakeApi fake(app_id, "bench-key", limits);
  if (!fake.start()) {
    state.SkipWithError("the fake API could not listen");
    return;
  }
  if (faults) fake.fail_every(3, "52001", "TIMEOUT");
  yz::BaiduAccount baidu;
  baidu.endpoint = fake.endpoint_url();
  baidu.app_id = app_id;
  baidu.secret_key = "bench-key";
  baidu.limits.requests_per_second = requests_per_second;
  baidu.limits.max_chars = max_chars;
  yz::BaiduBackend backend(baidu);
  const std::string article = yz::test::chinese_article(article_chars);

  double ratio = 0, requests = 0, fewest = 0, retries = 0, refused = 0;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    yz::RewriteOutcome outcome = yz::rewrite_article(article, {&backend}, {});
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    if (!outcome.ok) {
      state.SkipWithError(outcome.failure ? outcome.failure->error_msg.c_str() : "cancelled");
      return;
    }
    double least = 0;
    for (long long chars : outcome.stats.billed_chars_per_hop) {
      least += std::ceil(static_cast<double>(chars) / max_chars);
    }
    const double floor = (least + outcome.stats.retries - 1) / requests_per_second + 2 * state.range(0) / 1000.0;
    ratio = wall / floor;
    requests = outcome.stats.requests;
    fewest = least;
    retries = outcome.stats.retries;
    refused = fake.refused_for_rate();
    if (std::getenv("YZ_BENCH_ARRIVALS")) {
      auto list = fake.arrivals();
      for (const auto& a : list) {
        std::fprintf(stderr, "%8.3f %s %zu %s\n", std::chrono::duration<double>(a.at - list.front().at).count(),
                     a.to.c_str(), a.chars, a.outcome.c_str());
      }
    }
    state.SetIterationTime(wall);
  }
  state.counters["ratio"] = ratio;
  state.counters["requests"] = requests;
  state.counters["fewest"] = fewest;
  state.counters["retries"] = retries;
  state.counters["refused"] = refused;
}

void BM_Standard3000(benchmark::State& state) { rewrite_on_tier(state, 1, 1000, 3000, false); }
void BM_Advanced40000(benchmark::State& state) { rewrite_on_tier(state, 10, 6000, 40000, false); }
void BM_Advanced40000Faults(benchmark::State& state) { rewrite_on_tier(state, 10, 6000, 40000, true); }

// One run of a whole rewrite per repetition, timed by the rewrite itself.
void OnceThrice(benchmark::internal::Benchmark* bench) {
  bench->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);
}

BENCHMARK(BM_Standard3000)->Arg(100)->Arg(400)->Apply(OnceThrice);
BENCHMARK(BM_Advanced40000)->Arg(100)->Arg(400)->Apply(OnceThrice);
BENCHMARK(BM_Advanced40000Faults)->Arg(400)->Apply(OnceThrice);

}  // namespace

int main(int argc, char** argv) {
  yz::bench::tune_allocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
