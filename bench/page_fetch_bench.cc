// fetch_page against a bare libcurl GET of the same local page: what the page
// fetch adds (URL splitting, header lines, header reading, the charset step)
// on top of the transport. Each call of either side makes its own handle and
// connection, as fetch_page does.
#include <httplib.h>

#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "http/page_fetch.h"

namespace {

// Appends unit after the head until the page reaches at least size bytes, then closes the tags, so
// the page ends a little over size. The unit's bytes are in the encoding that the meta tag names.
std::string page_of(size_t size, bool utf8) {
  std::string head =
      utf8 ? "<html><head><meta charset=\"utf-8\"></head><body>" : "<html><head><meta charset=\"gbk\"></head><body>";
  const std::string unit = utf8 ? "\xE4\xB8\xAD\xE6\x96\x87 text " : "\xD6\xD0\xCE\xC4 text ";
  std::string page = head;
  while (page.size() < size) page += unit;
  return page + "</body></html>";
}

// Serves the three pages on a free loopback port from its own thread. The constructor polls every
// 5 ms until the server is running, so the first request never meets a bound port that nobody is
// listening on yet. The destructor stops the server before joining, or the join would wait on
// listen forever.
class LocalServer {
 public:
  LocalServer() {
    server_.Get("/utf8-4k",
                [](const httplib::Request&, httplib::Response& r) { r.set_content(page_of(4096, true), "text/html"); });
    server_.Get("/gbk-1m", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(page_of(1 << 20, false), "text/html");
    });
    server_.Get("/utf8-1m", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(page_of(1 << 20, true), "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// As a function-local static, the server is started by the first benchmark that asks for it and
// stopped at program exit.
LocalServer& server() {
  static LocalServer instance;
  return instance;
}

const char* kPaths[] = {"/utf8-4k", "/gbk-1m", "/utf8-1m"};

void BM_FetchPage(benchmark::State& state) {
  const std::string url = server().url(kPaths[state.range(0)]);
  for (auto _ : state) {
    std::string text = yz::fetch_page(url);
    if (text.empty()) state.SkipWithError("empty page");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FetchPage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// This is libcurl's write callback. Returning less than size*count would make libcurl abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_CurlGet(benchmark::State& state) {
  const std::string url = server().url(kPaths[state.range(0)]);
  for (auto _ : state) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An empty proxy string turns off any proxy, including one set in the environment, so requests
    // go straight to the local server.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK || body.empty()) state.SkipWithError("curl failed");
    curl_easy_cleanup(curl);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_CurlGet)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
