// `yanzhou serve` under many clients at once: the real program, started on
// an ephemeral port, rewriting short articles for 50 concurrent HTTP clients
// through a local fake of the translation API that keeps an account's rate.
//
// BM_FiftyClientsOnTenPerSecond: the advanced tier (10 requests a second)
// against a fake that refuses an 11th request inside any one second. Reports
//   ratio    = translation requests answered a second / 10 (goal >= 0.9):
//              each short article takes two (zh -> en, en -> zh);
//   refused  = HTTP answers other than 200, plus requests the fake refused
//              for the rate (must be 0);
//   articles = articles rewritten.
// BM_MemoryOver2000Requests: 2,000 rewrites by 50 clients against a fake
// without a rate limit (memory does not depend on the pace); reports the
// server's resident memory (VmRSS, kB) after the first 400 and after all
// 2,000, and growth = the second / the first (flat: about 1).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tests/support/serve_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiered_fake_api.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClients = 50;
constexpr char kAppId[] = "bench-serve";
constexpr char kSecret[] = "bench-key";

std::string short_article(int i) {
  return "我们今天讨论第" + std::to_string(i) + "篇文章的结构，\n它非常清楚地说明了问题。";
}

struct Server {
  yz::test::TempDir dir;
  std::unique_ptr<yz::test::ServeProcess> process;
  int port = 0;
};

bool start_server(Server& server, const yz::TieredFakeApi& fake, const std::vector<std::string>& extra) {
  std::ofstream(server.dir.path() / "RegistrationKey.txt")
      << "{\"AppID\":\"" << kAppId << "\",\"SecretKey\":\"" << kSecret << "\"}";
  std::vector<std::string> args{"--config-dir", server.dir.path().string(), "--translate-url",
                                fake.endpoint_url(), "serve", "--listen", "127.0.0.1:0", "--queue", "100"};
  args.insert(args.end(), extra.begin(), extra.end());
  server.process = std::make_unique<yz::test::ServeProcess>(YZ_APP_BINARY, args, std::vector<std::string>{},
                                                            (server.dir.path() / "serve.err").string());
  auto port = server.process->wait_for_port();
  if (!port) return false;
  server.port = *port;
  return true;
}

// `total` rewrites shared by kClients clients, each posting one at a time;
// `after_each` is called with the number done so far. Returns the refusals.
int post_articles(int port, int total, const std::function<void(int)>& after_each = {}) {
  std::atomic<int> next{0}, done{0}, refused{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(600, 0);
      for (int i = next++; i < total; i = next++) {
        auto result = client.Post("/api/rewrite", httplib::Params{{"content", short_article(i)}, {"format", "text"}});
        if (!result || result->status != 200) ++refused;
        const int finished = ++done;
        if (after_each) after_each(finished);
      }
    });
  }
  for (std::thread& t : clients) t.join();
  return refused.load();
}

void BM_FiftyClientsOnTenPerSecond(benchmark::State& state) {
  yz::TieredFakeApi::Limits limits;
  limits.requests_per_second = 10;
  limits.max_chars = 6000;
  limits.delay = std::chrono::milliseconds(state.range(0));
  yz::TieredFakeApi fake(kAppId, kSecret, limits);
  Server server;
  if (!fake.start() || !start_server(server, fake, {"--tier", "advanced"})) {
    state.SkipWithError("the fake or the server did not start");
    return;
  }
  const int articles = static_cast<int>(state.range(1));
  double ratio = 0, refused = 0;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    refused = post_articles(server.port, articles);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    int answered = 0;
    for (const auto& arrival : fake.arrivals()) answered += arrival.outcome == "ok";
    ratio = answered / wall / limits.requests_per_second;
    refused += fake.refused_for_rate();
    state.SetIterationTime(wall);
  }
  state.counters["ratio"] = ratio;
  state.counters["refused"] = refused;
  state.counters["articles"] = articles;
}

void BM_MemoryOver2000Requests(benchmark::State& state) {
  yz::TieredFakeApi::Limits limits;
  limits.requests_per_second = 0;
  limits.max_chars = 6000;
  yz::TieredFakeApi fake(kAppId, kSecret, limits);
  Server server;
  if (!fake.start() || !start_server(server, fake, {"--qps", "1000"})) {
    state.SkipWithError("the fake or the server did not start");
    return;
  }
  constexpr int kTotal = 2000, kWarm = 400;
  double first = 0, last = 0, refused = 0;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    std::atomic<long> at_warm{0};
    refused = post_articles(server.port, kTotal, [&](int done) {
      if (done == kWarm) at_warm = server.process->resident_kb();
    });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    first = static_cast<double>(at_warm.load());
    last = static_cast<double>(server.process->resident_kb());
  }
  state.counters["rss_after_400_kb"] = first;
  state.counters["rss_after_2000_kb"] = last;
  state.counters["growth"] = first > 0 ? last / first : 0;
  state.counters["refused"] = refused;
}

// Args: the fake's delay (ms), the articles.
BENCHMARK(BM_FiftyClientsOnTenPerSecond)->Args({0, 300})->Args({150, 300})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryOver2000Requests)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
