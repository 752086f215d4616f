// 原创度 of a 100,000-character article and its rewrite, beside a plain
// character n-gram pass over the same pair (decode both texts, put the
// article's 8-character runs into a std::unordered_set, look up the
// result's): about the least any comparison of two texts of that size has
// to pay. BM_OriginalityRatio times both in one loop and reports ours /
// peer. BM_OriginalityScaling shows the cost growing with the length.
// BM_OriginalityOneParagraph and BM_OriginalityUnrelated are the bounded
// cases: the same rewrite without line breaks, and two texts that share
// nothing in order. BM_DiffWords gives the word-level diff of the pair for
// scale.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocator_tuning.h"
#include "rewrite/originality.h"
#include "rewrite/text_diff.h"

namespace {

std::string utf8_of(char32_t c) {
  std::string out;
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// A Chinese article of `characters` characters: common ideographs drawn by a
// fixed generator, a full-width comma every 17 and a line break every 400
// (none when `paragraphs` is false).
std::string make_article(std::size_t characters, bool paragraphs = true, std::uint64_t seed = 42) {
  std::string text;
  std::uint64_t state = seed;
  for (std::size_t k = 0; k < characters; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    if (paragraphs && k % 400 == 399) {
      text += '\n';
    } else if (k % 17 == 16) {
      text += "，";
    } else {
      text += utf8_of(0x4E00 + static_cast<char32_t>((state >> 33) % 3000));
    }
  }
  return text;
}

// The article reworded the way a round trip does: about one character in
// nine replaced, and a few inserted.
std::string make_rewrite(const std::string& article) {
  std::string out;
  std::uint64_t state = 7;
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < article.size()) {
    std::size_t length = static_cast<unsigned char>(article[i]) < 0x80 ? 1 : 3;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    if (length == 3 && (state >> 40) % 9 == 0) {
      out += utf8_of(0x6000 + static_cast<char32_t>((state >> 20) % 2000));
    } else {
      out.append(article, i, length);
    }
    if (++count % 50 == 0) out += "的";
    i += length;
  }
  return out;
}

struct Pair {
  std::string article;
  std::string result;
};

// Made once per size; map nodes stay put, so references stay valid.
const Pair& pair_of(std::size_t characters) {
  static std::map<std::size_t, Pair> made;
  auto it = made.find(characters);
  if (it == made.end()) {
    std::string article = make_article(characters);
    std::string result = make_rewrite(article);
    it = made.emplace(characters, Pair{std::move(article), std::move(result)}).first;
  }
  return it->second;
}

std::vector<char32_t> decode(const std::string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size() / 3 + 1);
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
    } else {
      out.push_back(((lead & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
      i += 3;
    }
  }
  return out;
}

// The peer: the plainest character n-gram pass.
double ngram_pass(const std::string& article, const std::string& result) {
  constexpr std::size_t n = 8;
  std::vector<char32_t> a = decode(article);
  std::vector<char32_t> b = decode(result);
  auto key = [](const std::vector<char32_t>& s, std::size_t start) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t k = 0; k < n; ++k) h = (h ^ s[start + k]) * 1099511628211ull;
    return h;
  };
  std::unordered_set<std::uint64_t> runs;
  runs.reserve(a.size());
  for (std::size_t start = 0; start + n <= a.size(); ++start) runs.insert(key(a, start));
  std::size_t shared = 0;
  for (std::size_t start = 0; start + n <= b.size(); ++start) shared += runs.count(key(b, start));
  return b.size() < n ? 0.0 : 100.0 * shared / (b.size() - n + 1);
}

constexpr std::size_t kCharacters = 100'000;

void BM_Originality(benchmark::State& state) {
  const Pair& p = pair_of(kCharacters);
  for (auto _ : state) benchmark::DoNotOptimize(yz::originality_percent(p.article, p.result));
  state.counters["percent"] = yz::originality_percent(p.article, p.result);
}
BENCHMARK(BM_Originality)->Unit(benchmark::kMillisecond);

void BM_NgramPass(benchmark::State& state) {
  const Pair& p = pair_of(kCharacters);
  for (auto _ : state) benchmark::DoNotOptimize(ngram_pass(p.article, p.result));
}
BENCHMARK(BM_NgramPass)->Unit(benchmark::kMillisecond);

void BM_OriginalityRatio(benchmark::State& state) {
  const Pair& p = pair_of(kCharacters);
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{};
  Clock::duration peer{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(yz::originality_percent(p.article, p.result));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(ngram_pass(p.article, p.result));
    auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / state.iterations();
  state.counters["peer_ms"] = std::chrono::duration<double, std::milli>(peer).count() / state.iterations();
  state.counters["ours/peer"] = static_cast<double>(ours.count()) / static_cast<double>(peer.count());
}
BENCHMARK(BM_OriginalityRatio)->Unit(benchmark::kMillisecond);

void BM_OriginalityScaling(benchmark::State& state) {
  const Pair& p = pair_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(yz::originality_percent(p.article, p.result));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OriginalityScaling)
    ->RangeMultiplier(4)
    ->Range(6'250, 1'600'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_OriginalityOneParagraph(benchmark::State& state) {
  static const Pair p = [] {
    std::string article = make_article(kCharacters, false);
    std::string result = make_rewrite(article);
    return Pair{std::move(article), std::move(result)};
  }();
  for (auto _ : state) benchmark::DoNotOptimize(yz::originality_percent(p.article, p.result));
  state.counters["percent"] = yz::originality_percent(p.article, p.result);
}
BENCHMARK(BM_OriginalityOneParagraph)->Unit(benchmark::kMillisecond);

void BM_OriginalityUnrelated(benchmark::State& state) {
  static const Pair p{make_article(kCharacters), make_article(kCharacters, true, 99)};
  for (auto _ : state) benchmark::DoNotOptimize(yz::originality_percent(p.article, p.result));
  state.counters["percent"] = yz::originality_percent(p.article, p.result);
}
BENCHMARK(BM_OriginalityUnrelated)->Unit(benchmark::kMillisecond);

void BM_DiffWords(benchmark::State& state) {
  const Pair& p = pair_of(kCharacters);
  std::size_t spans = 0;
  for (auto _ : state) {
    yz::TextDiff diff = yz::diff_texts(p.article, p.result);
    spans = diff.spans.size();
    benchmark::DoNotOptimize(spans);
  }
  state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_DiffWords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  yz::bench::tune_allocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
