// Throughput of the text routines against the libraries they stand beside:
// percent-encoding against libcurl's escape/unescape, GBK/UTF-8 conversion
// against ICU's one-call ucnv_convert, and replace_many across text sizes to
// show that its cost grows linearly.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unicode/ucnv.h>

#include "text/code_page.h"
#include "text/replace_many.h"
#include "text/url_codec.h"

namespace {

// An article-like GBK text: runs of common hanzi (GB2312 level 1, B0A1-D7F9)
// with full-width punctuation, ASCII words and the keyword "yanzhou" spread
// through it about once every 300 bytes.
std::string make_gbk_text(size_t size) {
  std::string text;
  text.reserve(size + 64);
  unsigned lead = 0xB0, trail = 0xA1;
  size_t count = 0;
  while (text.size() < size) {
    text.push_back(static_cast<char>(lead));
    text.push_back(static_cast<char>(trail));
    if (++trail > 0xFE) {
      trail = 0xA1;
      if (++lead > 0xD7) lead = 0xB0;
    }
    ++count;
    if (count % 40 == 0) text += "\xA3\xAC";  // full-width comma
    if (count % 60 == 0) text += " Baidu API 2.36 ";
    if (count % 140 == 0) text += "yanzhou";
  }
  text.resize(size);
  // Never end on half a character.
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x81) text.back() = '.';
  return text;
}

const std::string& one_megabyte() {
  static const std::string text = make_gbk_text(1 << 20);
  return text;
}

void BM_UrlEncode_Ours(benchmark::State& state) {
  const std::string& text = one_megabyte();
  for (auto _ : state) benchmark::DoNotOptimize(yz::url_encode(text, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UrlEncode_Ours);

void BM_UrlEncode_Curl(benchmark::State& state) {
  const std::string& text = one_megabyte();
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(escaped);
    curl_free(escaped);
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UrlEncode_Curl);

void BM_UrlDecode_Ours(benchmark::State& state) {
  const std::string encoded = yz::url_encode(one_megabyte(), true);
  for (auto _ : state) benchmark::DoNotOptimize(yz::url_decode(encoded));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_UrlDecode_Ours);

void BM_UrlDecode_Curl(benchmark::State& state) {
  const std::string encoded = yz::url_encode(one_megabyte(), true);
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    int length = 0;
    char* decoded = curl_easy_unescape(curl, encoded.data(), static_cast<int>(encoded.size()), &length);
    benchmark::DoNotOptimize(decoded);
    curl_free(decoded);
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_UrlDecode_Curl);

void BM_GbkToUtf8_Ours(benchmark::State& state) {
  const std::string& text = one_megabyte();
  for (auto _ : state) benchmark::DoNotOptimize(yz::gbk_to_utf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GbkToUtf8_Ours);

// The peer gets its output buffer for free, allocated once outside the loop.
void convert_with_icu(benchmark::State& state, const char* to, const char* from, const std::string& input) {
  std::vector<char> output(input.size() * 3 + 16);
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_convert(to, from, output.data(), static_cast<int32_t>(output.size()), input.data(),
                                  static_cast<int32_t>(input.size()), &status);
    if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_GbkToUtf8_IcuConvert(benchmark::State& state) { convert_with_icu(state, "UTF-8", "cp936", one_megabyte()); }
BENCHMARK(BM_GbkToUtf8_IcuConvert);

void BM_Utf8ToGbk_Ours(benchmark::State& state) {
  const std::string utf8 = yz::gbk_to_utf8(one_megabyte());
  for (auto _ : state) benchmark::DoNotOptimize(yz::utf8_to_gbk(utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToGbk_Ours);

void BM_Utf8ToGbk_IcuConvert(benchmark::State& state) {
  convert_with_icu(state, "cp936", "UTF-8", yz::gbk_to_utf8(one_megabyte()));
}
BENCHMARK(BM_Utf8ToGbk_IcuConvert);

// The keyword replacement of the window: every occurrence, case ignored.
// Thousands of occurrences per megabyte; the ratio of the 10 MB time to the
// 1 MB time shows whether the cost is linear.
void BM_ReplaceMany(benchmark::State& state) {
  const std::string text = make_gbk_text(static_cast<size_t>(state.range(0)));
  const yz::ReplaceOptions options{9999999, 1, std::nullopt};
  size_t result_size = 0;
  for (auto _ : state) {
    std::string result = yz::replace_many(text, options, "YANZHOU", "\xD1\xE2\xD6\xDB");
    result_size = result.size();
    benchmark::DoNotOptimize(result);
  }
  // Each replacement is three bytes shorter than the keyword it replaces.
  state.counters["occurrences"] = static_cast<double>(text.size() - result_size) / 3.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceMany)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
