// `yanzhou serve` under many clients at once: the real program, started on
// an ephemeral port, rewriting short articles for 50 concurrent HTTP clients
// through a local fake of the translation API that keeps an account's rate.
//
// BM_FiftyClientsOnTenPerSecond: the advanced tier (10 requests a second)
// against a fake that refuses an 11th request inside any one second. Reports
//   ratio    = translation requests answered a second / 10 (goal >= 0.9):
//              each short article takes two (zh -> en, en -> zh);
//   ratio_to_limiter = the same against the most the process's rate limiter
//              lets start (its safety margins keep it under the tier's rate);
//   refused  = HTTP answers other than 200 (must be 0);
//   api_refused_for_rate = requests the fake refused for the rate (the
//              engine tries them again);
//   articles = articles rewritten.
// BM_MemoryOver2000Requests: 2,000 rewrites by 50 clients against a fake
// without a rate limit (memory does not depend on the pace); reports the
// server's resident memory (VmRSS, kB) after the first 400 and after all
// 2,000, and growth = the second / the first (flat: about 1).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "rewrite/rate_limiter.h"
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
  std::vector<std::string> args{"--config-dir",
                                server.dir.path().string(),
                                "--translate-url",
                                fake.endpoint_url(),
                                "serve",
                                "--listen",
                                "127.0.0.1:0",
                                "--queue",
                                "100"};
  args.insert(args.end(), extra.begin(), extra.end());
  server.process = std::make_unique<yz::test::ServeProcess>(YZ_APP_BINARY, args, std::vector<std::string>{},
                                                            (server.dir.path() / "serve.err").string());
  auto port = server.process->wait_for_port();
  if (!port) return false;
  server.port = *port;
  return true;
}

size_t keep_body(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// `total` rewrites shared by kClients clients (libcurl, one connection
// each, kept alive), each posting one at a time; `after_each` is called with
// the number done so far. Returns the answers other than 200.
int post_articles(int port, int total, const std::function<void(int)>& after_each = {}) {
  std::atomic<int> next{0}, done{0}, refused{0};
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/rewrite";
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      CURL* curl = curl_easy_init();
      std::string body;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      for (int i = next++; i < total; i = next++) {
        char* escaped = curl_easy_escape(curl, short_article(i).c_str(), 0);
        const std::string form = std::string("format=text&content=") + escaped;
        curl_free(escaped);
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form.c_str());
        body.clear();
        long status = 0;
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status != 200) {
          ++refused;
          std::fprintf(stderr, "refused: %s %ld %s\n", curl_easy_strerror(code), status, body.c_str());
        }
        const int finished = ++done;
        if (after_each) after_each(finished);
      }
      curl_easy_cleanup(curl);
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
  // The rate the process's limiter allows at most: 10 starts in every
  // window of 1 s stretched by its safety margins (rate_limiter.h).
  const double rate = limits.requests_per_second;
  const double paced =
      rate / (1 + yz::RateLimiter::kSafetyShare + std::chrono::duration<double>(yz::RateLimiter::kSafetyTime).count());
  double ratio = 0, refused = 0, answered = 0, wall = 0;
  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    refused = post_articles(server.port, articles);
    wall = std::chrono::duration<double>(Clock::now() - started).count();
    for (const auto& arrival : fake.arrivals()) answered += arrival.outcome == "ok";
    ratio = answered / wall / rate;
    state.SetIterationTime(wall);
  }
  state.counters["ratio"] = ratio;
  state.counters["ratio_to_limiter"] = answered / wall / paced;
  state.counters["refused"] = refused;
  state.counters["api_refused_for_rate"] = fake.refused_for_rate();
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
BENCHMARK(BM_FiftyClientsOnTenPerSecond)
    ->Args({0, 300})
    ->Args({150, 300})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryOver2000Requests)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
