// A full rewrite of a 5,000-character article through the command line's
// code (both passes, credentials load and save included) against a local
// API server that answers at once, beside the bare transport: two plain
// libcurl POSTs of the very bodies the rewrite sent, to the same server.
//
// The credentials folder lives in /dev/shm so that the measurement is of the
// rewrite, not of the disk's fsync latency.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "bench/allocator_tuning.h"
#include "cli/command_line.h"
#include "cli/console_rewrite.h"
#include "core/ui_text.h"
#include "text/code_page.h"
#include "text/line_breaks.h"
#include "translate/translate_client.h"

namespace {

// The credentials the fixture writes into RegistrationKey.txt for the client to load.
constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

// 50 paragraphs of 100 Chinese characters.
std::string make_article() {
  const char* words[] = {"我们", "文章", "内容", "非常", "重要", "今天", "天气", "很好", "学习", "进步"};
  std::string article;
  for (int paragraph = 0; paragraph < 50; ++paragraph) {
    // Stepping the start by 7 words per paragraph varies the lines. Fifty two-character words make
    // 100 characters a line, 5,000 in all.
    for (int i = 0; i < 50; ++i) article += words[(paragraph * 7 + i) % 10];
    article += "\n";
  }
  return article;
}

// The answer in the service's style: every non-ASCII character as \uXXXX.
std::string make_answer(const std::string& article) {
  std::string result = "{\"from\":\"zh\",\"to\":\"en\",\"trans_result\":[";
  std::istringstream lines(article);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    std::string escaped;
    for (size_t i = 0; i < line.size();) {
      unsigned char c = line[i];
      unsigned code = c;
      int extra = c >= 0xE0 ? 2 : (c >= 0xC0 ? 1 : 0);
      if (extra) code = c & (extra == 2 ? 0x0F : 0x1F);
      for (int k = 1; k <= extra; ++k) code = (code << 6) | (line[i + k] & 0x3F);
      i += extra + 1;
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
      escaped += code < 0x80 ? std::string(1, static_cast<char>(code)) : buffer;
    }
    // Source and translation are the same text, so each call gets its own lines back, one pair per
    // input line.
    result += std::string(first ? "" : ",") + "{\"src\":\"" + escaped + "\",\"dst\":\"" + escaped + "\"}";
    first = false;
  }
  return result + "]}";
}

// A bare HTTP/1.1 server on 127.0.0.1 that answers every request at once
// with the same body and closes the connection. (The usual test server
// refuses form bodies above 8 KiB, and a 5,000-character article is ~45 KiB.)
class InstantServer {
 public:
  explicit InstantServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 from the zeroed address lets the kernel pick a free port, which getsockname then
    // reads back for the fixture's URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 64);
    // The thread starts last, once the socket listens and port_ is set.
    thread_ = std::thread([this] { serve(); });
  }
  ~InstantServer() {
    // shutdown makes the blocked accept() fail, so serve() sees stopping_, returns, and join()
    // does not hang.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> bodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }

 private:
  void serve() {
    while (!stopping_) {
      int client = ::accept(listener_, nullptr, nullptr);
      // A failed accept, including the one caused by shutdown, just goes back to check stopping_.
      if (client < 0) continue;
      std::string request;
      char buffer[65536];
      size_t header_end = std::string::npos, body_length = 0;
      for (;;) {
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        // Once the header is complete, its length is looked up case-insensitively in a lowercase
        // copy. 15 is the length of "content-length:", and without that header the body counts as
        // empty.
        if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
          header_end += 4;
          std::string lower = request.substr(0, header_end);
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          size_t at = lower.find("content-length:");
          if (at != std::string::npos) body_length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
        }
        // Stops once the whole body has arrived rather than waiting for the client to close.
        if (header_end != std::string::npos && request.size() >= header_end + body_length) break;
      }
      if (header_end != std::string::npos) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first two bodies are kept: those of one rewrite's two passes, which
        // BM_TwoCurlPosts replays.
        if (bodies_.size() < 2) bodies_.push_back(request.substr(header_end, body_length));
      }
      std::string response =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer_.size()) +
          "\r\nConnection: close\r\n\r\n" + answer_;
      for (size_t sent = 0; sent < response.size();) {
        // MSG_NOSIGNAL turns a peer that has already closed into an error return instead of a
        // SIGPIPE.
        ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(client);
    }
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> bodies_;  // the first two request bodies
};

struct Fixture {
  Fixture() : article(make_article()), server(make_answer(article)) {
    url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/trans/vip/translate";
    // mkdtemp replaces the XXXXXX in the array in place, so pattern then holds the new folder's
    // name.
    char pattern[] = "/dev/shm/yz-bench-XXXXXX";
    dir = mkdtemp(pattern) ? pattern : std::filesystem::temp_directory_path().string();
    std::ofstream(dir + "/RegistrationKey.txt")
        << "{\"AppID\":\"" << kAppId << "\",\"SecretKey\":\"" << kSecret << "\"}";
    line.command = yz::Command::kRewrite;
    line.settings.config_dir = dir;
    line.settings.translate_url = url;
  }
  // The error_code form keeps remove_all from throwing in the destructor.
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::string article;
  InstantServer server;
  std::string url, dir;
  yz::CommandLine line;
};

Fixture& fixture() {
  // One fixture serves all benchmarks and is built on first use, so the server and folder are
  // shared and the bodies recorded by one benchmark serve the next.
  static Fixture instance;
  return instance;
}

void BM_CommandLineRewrite(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // New streams each iteration keep output from piling up across runs.
    std::istringstream in(f.article);
    std::ostringstream out, err;
    int code = yz::run_console_rewrite(f.line, in, out, err);
    // A failed rewrite ends the benchmark with its standard-error text rather than timing
    // failures.
    if (code != 0) state.SkipWithError(("rewrite failed: " + err.str()).c_str());
    benchmark::DoNotOptimize(out.str().size());
  }
}
BENCHMARK(BM_CommandLineRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two translate calls of a rewrite alone, without the window's work
// around them: shows how much of the rewrite is the client's.
void BM_TwoTranslateCalls(benchmark::State& state) {
  Fixture& f = fixture();
  yz::TranslateSettings settings;
  settings.endpoint = f.url;
  yz::TranslateClient client(settings);
  client.init(f.line.settings.credentials_path());
  // The client takes GBK text with "\r\n" line breaks, so the article is converted once, outside
  // the timed loop.
  const std::string article = yz::to_crlf(yz::utf8_to_gbk(f.article));
  const std::string chinese = yz::utf8_to_gbk("中文"), english = yz::utf8_to_gbk("英语");
  for (auto _ : state) {
    yz::TranslateResult first = client.translate(article, chinese, english);
    std::string intermediate;
    // The English lines joined with "\r\n" become the second call's input.
    for (const yz::TranslatePair& pair : first.pairs) intermediate += pair.dst + "\r\n";
    yz::TranslateResult second = client.translate(intermediate, english, chinese);
    if (first.failed || second.failed) state.SkipWithError("translate failed");
    benchmark::DoNotOptimize(second.pairs.size());
  }
}
BENCHMARK(BM_TwoTranslateCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t collect(char* data, size_t size, size_t count, void* sink) {
  // Returning size*count tells libcurl that every byte was taken; a smaller value would abort the
  // transfer.
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

void BM_TwoCurlPosts(benchmark::State& state) {
  Fixture& f = fixture();
  // When this benchmark runs alone there are no recorded bodies yet, so one rewrite runs first to
  // let the server capture them.
  if (f.server.bodies().size() < 2) {
    // Record the rewrite's bodies first.
    std::istringstream in(f.article);
    std::ostringstream out, err;
    yz::run_console_rewrite(f.line, in, out, err);
  }
  const std::vector<std::string> bodies = f.server.bodies();
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      // A fresh handle each pass opens a new connection, in line with the server closing every
      // connection after its answer.
      CURL* curl = curl_easy_init();
      std::string response;
      curl_easy_setopt(curl, CURLOPT_URL, f.url.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bodies[pass].c_str());
      // The explicit size keeps libcurl from measuring the body with strlen.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodies[pass].size()));
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
      if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
      curl_easy_cleanup(curl);
      benchmark::DoNotOptimize(response.size());
    }
  }
}
BENCHMARK(BM_TwoCurlPosts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Set before any benchmark runs, so all three measure under the program's allocator settings.
  yz::bench::tune_allocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
