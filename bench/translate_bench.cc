// The cost of one translate call apart from the network. A local server
// answers every POST at once with the same canned success answer; our
// TranslateClient::translate of a 6,000-byte query (salt, sign, encoding,
// request object, UTF-8 decoding, JSON answer with \u escapes, pairs) runs
// side by side with a plain libcurl POST of the same body to the same server
// (fresh handle per call, as translate makes a fresh request per call, and
// the same headers, no Expect line on either side). The interesting figure
// is the ratio of the two medians.
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "bench/allocator_tuning.h"
#include "text/code_page.h"
#include "text/form_params.h"
#include "text/url_codec.h"
#include "translate/credentials_file.h"
#include "translate/translate_client.h"

namespace {

constexpr char kPath[] = "/api/trans/vip/translate";
constexpr std::size_t kQueryBytes = 6000;

// An article of about 6,000 GBK bytes: Chinese paragraphs of about 200
// bytes, each ending in a line break.
std::string make_query_utf8() {
  const std::string sentence = "我们的文章介绍了一种新的方法，非常适合在网上发布。";  // 25 characters
  std::string gbk;
  std::string utf8;
  int in_paragraph = 0;
  while (true) {
    std::string next_utf8 = sentence + (++in_paragraph % 4 == 0 ? "\n" : "");
    const std::string next_gbk = yz::utf8_to_gbk(next_utf8);
    if (gbk.size() + next_gbk.size() > kQueryBytes) break;
    gbk += next_gbk;
    utf8 += next_utf8;
  }
  while (gbk.size() < kQueryBytes) {  // pad with ASCII to the exact size
    gbk.push_back('a');
    utf8.push_back('a');
  }
  return utf8;
}

// The answer the API would give: one entry per line, the source echoed with
// its non-ASCII characters escaped, and an English translation.
std::string make_answer(const std::string& query_utf8) {
  nlohmann::json answer = {{"from", "zh"}, {"to", "en"}, {"trans_result", nlohmann::json::array()}};
  std::size_t start = 0;
  while (start < query_utf8.size()) {
    std::size_t end = query_utf8.find('\n', start);
    if (end == std::string::npos) end = query_utf8.size();
    const std::string line = query_utf8.substr(start, end - start);
    if (!line.empty()) {
      // English runs to about four letters per Chinese character.
      std::string english;
      while (english.size() < line.size() * 4 / 3) {
        english += "The article describes a new method that suits publishing on the web. ";
      }
      answer["trans_result"].push_back({{"src", line}, {"dst", english}});
    }
    start = end + 1;
  }
  return answer.dump(-1, ' ', /*ensure_ascii=*/true);
}

struct Setup {
  std::string query_gbk;
  std::string body;  // what translate sends, for the libcurl peer
  std::string answer;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::filesystem::path dir;
  yz::TranslateClient client;
};

Setup* setup = nullptr;

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_Translate_Ours(benchmark::State& state) {
  const std::string from = yz::utf8_to_gbk("中文");
  const std::string to = yz::utf8_to_gbk("英语");
  for (auto _ : state) {
    yz::TranslateResult result = setup->client.translate(setup->query_gbk, from, to);
    if (result.failed || result.pairs.empty()) {
      state.SkipWithError("translate failed");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_Translate_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Translate_PlainCurlPost(benchmark::State& state) {
  const std::string url = "http://127.0.0.1:" + std::to_string(setup->port) + kPath;
  for (auto _ : state) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "User-Agent: Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)");
    headers = curl_slist_append(headers, "Accept-Language: zh-cn");
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Expect:");
    std::string response;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, setup->body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(setup->body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || status != 200 || response.size() != setup->answer.size()) {
      state.SkipWithError("POST failed");
      break;
    }
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_Translate_PlainCurlPost)->Unit(benchmark::kMicrosecond)->UseRealTime();

bool start(Setup& s) {
  const std::string query_utf8 = make_query_utf8();
  s.query_gbk = yz::utf8_to_gbk(query_utf8);
  s.answer = make_answer(query_utf8);
  // The server reads bodies itself: the library's own form reading refuses
  // bodies above 8 KB.
  s.server.Post(kPath, [&s](const httplib::Request&, httplib::Response& out, const httplib::ContentReader& reader) {
    std::string body;
    reader([&body](const char* data, std::size_t length) {
      body.append(data, length);
      return true;
    });
    out.set_content(s.answer, "application/json");
  });
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) return false;
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  for (int i = 0; i < 500 && !s.server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "yz-translate-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  s.dir = pattern;
  yz::TranslateSettings settings;
  settings.endpoint = "http://127.0.0.1:" + std::to_string(s.port) + kPath;
  s.client = yz::TranslateClient(settings);
  s.client.init(yz::credentials_file_path(s.dir));
  if (!s.client.set_app_id("2015063000000001") || !s.client.set_secret_key("12345678")) return false;

  // The same body translate sends; salt and sign have their real lengths.
  yz::FormParams params;
  params.add("q", yz::url_encode(s.query_gbk, true, true));
  params.add("from", "zh");
  params.add("to", "en");
  params.add("appid", "2015063000000001");
  params.add("salt", "1435660288");
  params.add("sign", "f89f9594663708c1605f3d736d01d2d4");
  s.body = params.to_query();
  return s.server.is_running();
}

}  // namespace

int main(int argc, char** argv) {
  yz::bench::tune_allocator();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Setup s;
  setup = &s;
  const bool ready = start(s);
  int status = 1;
  if (!ready) {
    std::fprintf(stderr, "could not set up the local server or the client\n");
  } else {
    std::fprintf(stderr, "query %zu bytes, body %zu bytes, answer %zu bytes\n", s.query_gbk.size(), s.body.size(),
                 s.answer.size());
    benchmark::Initialize(&argc, argv);
    if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      status = 0;
    }
  }
  s.server.stop();
  if (s.thread.joinable()) s.thread.join();
  std::error_code ignored;
  if (!s.dir.empty()) std::filesystem::remove_all(s.dir, ignored);
  curl_global_cleanup();
  return status;
}
