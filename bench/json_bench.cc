// JSON: parse, serialize, member look-up and tree memory, beside nlohmann-json
// and RapidJSON on the same documents in the same run.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "json/json_document.h"
#include "json/json_heap.h"
#include "json/json_node.h"
#include "json/member_table.h"
#include "text/code_page.h"

// Counting global allocator: live and peak bytes from operator new, for the
// memory comparison.
namespace {
// g_live is the number of bytes currently held through the replaced operator new. g_peak is the
// highest value g_live has reached since BM_TreeMemory last reset it. Relaxed ordering is enough,
// because no other data is published through these counters.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
// Each block carries a 16-byte prefix that holds the requested size, so delete can subtract the
// right amount. Using 16 keeps the returned pointer on a 16-byte boundary when malloc gives that
// alignment.
constexpr std::size_t kHeader = 16;

// Example: new(40) mallocs 56 bytes, stores 40 in the prefix, adds 40 to g_live and returns the
// block address plus 16.
void* counted_new(std::size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  std::size_t live = g_live.fetch_add(n, std::memory_order_relaxed) + n;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  // Raises g_peak to live unless another thread has already stored more. On failure
  // compare_exchange_weak reloads peak, so the loop ends once peak is at least live. Example: live
  // 300 and peak 250 stores 300; if 400 was stored meanwhile, the reload ends the loop.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(p) + kHeader;
}
// Null is accepted, as operator delete requires, and returns before any prefix is read. Otherwise
// the size written by counted_new is read back from 16 bytes below p.
void counted_delete(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}
}  // namespace

// These replacements route every plain new and delete in the process through the counters,
// including the containers inside nlohmann-json. The sized forms ignore their size argument and
// use the prefix instead.
void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

namespace {

struct Sample {
  std::string utf8;
  std::string gbk;
  std::string utf16;  // UTF-16 bytes with a zero unit
};

// The documents are large third-party files kept beside the repository, in
// ../shared/bench-data/json (see its SOURCES.txt); the tests do not need them.
std::string data_path(const std::string& name) { return std::string(YZ_SHARED_DIR) + "/bench-data/json/" + name; }

// Searches a per-name cache linearly. On a miss it reads the file whole in binary mode and
// converts it once, so no conversion falls inside a timed loop. A file that fails to open yields
// empty texts, which main rules out first.
const Sample& sample(const std::string& name) {
  static std::vector<std::pair<std::string, Sample>> cache;
  for (auto& [n, s] : cache) {
    if (n == name) return s;
  }
  std::ifstream in(data_path(name), std::ios::binary);
  Sample s;
  s.utf8.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  s.gbk = yz::utf8_to_gbk(s.utf8);
  s.utf16 = yz::text_to_utf16(s.utf8, yz::kCodePageUtf8);
  cache.emplace_back(name, std::move(s));
  return cache.back().second;
}

// state.range(0), from DenseRange(0, 2), indexes this array, so each file-based benchmark runs
// once per document.
const char* const kFiles[] = {"twitter.json", "citm_catalog.json", "canada.json"};

void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The document is created inside the loop, so its construction and destruction are timed along
// with the parse. DoNotOptimize on the root handle keeps the result observable.
void BM_Parse_Ours(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  for (auto _ : state) {
    yz::JsonDocument doc;
    int code = -1;
    if (!doc.parse(s.gbk, false, &code)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.root_handle());
  }
  // Throughput is counted on the UTF-8 size even though this side parses GBK, so all parsers share
  // one denominator.
  set_bytes(state, s.utf8.size());
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_ParseW_Ours(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  for (auto _ : state) {
    yz::JsonDocument doc;
    if (!doc.parse_w(s.utf16)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.root_handle());
  }
  set_bytes(state, s.utf8.size());
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_Parse_Nlohmann(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(s.utf8);
    benchmark::DoNotOptimize(j);
  }
  set_bytes(state, s.utf8.size());
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_Parse_RapidJSON(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(s.utf8.data(), s.utf8.size());
    if (d.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  set_bytes(state, s.utf8.size());
  state.SetLabel(kFiles[state.range(0)]);
}

// The document is parsed once before the loop, so only to_text is timed. The nlohmann and
// RapidJSON versions split the work the same way.
void BM_Serialize_Ours(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  yz::JsonDocument doc;
  doc.parse(s.gbk);
  for (auto _ : state) {
    std::string text = doc.to_text();
    benchmark::DoNotOptimize(text);
  }
  set_bytes(state, s.utf8.size());
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_Serialize_Nlohmann(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  nlohmann::json j = nlohmann::json::parse(s.utf8);
  for (auto _ : state) {
    std::string text = j.dump();
    benchmark::DoNotOptimize(text);
  }
  set_bytes(state, s.utf8.size());
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_Serialize_RapidJSON(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  rapidjson::Document d;
  d.Parse(s.utf8.data(), s.utf8.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  set_bytes(state, s.utf8.size());
  state.SetLabel(kFiles[state.range(0)]);
}

// Look-up by key in an object of range(0) members: time per look-up.
// range(1) 0: keys in insertion order (the members' memory is walked in
// order, so this shows the cost of the look-up itself); 1: keys in a
// scattered order (every look-up also pays cache misses at large sizes).
std::vector<std::u16string> lookup_keys(int members) {
  // Key i is member_ followed by i*7919, so distinct i give distinct keys. At 100000 members the
  // largest product, 791892081, still fits an int. The ASCII bytes widen one-to-one into UTF-16
  // units.
  std::vector<std::u16string> keys;
  for (int i = 0; i < members; ++i) {
    std::string k = "member_" + std::to_string(i * 7919);
    keys.emplace_back(k.begin(), k.end());
  }
  return keys;
}

// In scattered mode j steps by 104729 modulo n. 104729 is odd and not a multiple of 5, so it
// shares no factor with 1000 or 100000, and every index appears exactly once. Example for n =
// 1000: 0, 729, 458, 187, ...
std::vector<std::size_t> lookup_order(std::size_t n, bool scattered) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0, j = 0; i < n; ++i) {
    order[i] = scattered ? j : i;
    j = (j + 104729) % n;
  }
  return order;
}

// The object is built outside the loop, and each iteration times one find_member while cycling
// through order. The result is dereferenced without a check because every looked-up key was
// inserted above.
void BM_MemberLookup(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  std::vector<std::u16string> keys = lookup_keys(members);
  yz::JsonNode* object = yz::create_object();
  for (int i = 0; i < members; ++i) yz::put_member(object, keys[i], yz::create_integer(i));
  std::vector<std::size_t> order = lookup_order(keys.size(), state.range(1) != 0);
  std::size_t i = 0;
  std::int64_t sum = 0;
  for (auto _ : state) {
    const yz::JsonNode* m = yz::find_member(object, keys[order[i]]);
    sum += m->payload.integer;
    if (++i == order.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  yz::release(object);
}

// nlohmann::json keeps objects in a std::map by default, so this side pays an ordered-tree search
// on each look-up.
void BM_MemberLookup_Nlohmann(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  std::vector<std::string> keys;
  nlohmann::json object = nlohmann::json::object();
  for (int i = 0; i < members; ++i) {
    keys.push_back("member_" + std::to_string(i * 7919));
    object[keys.back()] = i;
  }
  std::vector<std::size_t> order = lookup_order(keys.size(), state.range(1) != 0);
  std::size_t i = 0;
  std::int64_t sum = 0;
  for (auto _ : state) {
    sum += object.find(keys[order[i]])->get<std::int64_t>();
    if (++i == order.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
}

// Memory held by the parsed tree (and the peak while parsing).
void BM_TreeMemory(benchmark::State& state) {
  const Sample& s = sample(kFiles[state.range(0)]);
  const int peer = static_cast<int>(state.range(1));
  std::size_t retained = 0, peak = 0;
  for (auto _ : state) {
    std::size_t live0 = g_live.load(), heap0 = yz::json_heap_bytes_in_use();
    // Resetting g_peak to the current live bytes makes the peak count start at this parse. The
    // growth of the JSON heap is added to both figures. Example: live0 5000, live 1200 bytes
    // higher afterwards and the heap grown by 800 gives retained 2000.
    g_peak.store(live0);
    if (peer == 0) {
      yz::JsonDocument doc;
      doc.parse(s.gbk);
      std::size_t heap = yz::json_heap_bytes_in_use() - heap0;
      retained = g_live.load() - live0 + heap;
      peak = g_peak.load() - live0 + heap;  // the heaps only grow while parsing
    } else {
      nlohmann::json j = nlohmann::json::parse(s.utf8);
      retained = g_live.load() - live0;
      peak = g_peak.load() - live0;
    }
  }
  state.counters["retained_KB"] = static_cast<double>(retained) / 1024;
  state.counters["peak_KB"] = static_cast<double>(peak) / 1024;
  state.SetLabel(std::string(kFiles[state.range(0)]) + (peer == 0 ? " ours" : " nlohmann"));
}

}  // namespace

BENCHMARK(BM_Parse_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseW_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_RapidJSON)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Serialize_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Serialize_Nlohmann)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Serialize_RapidJSON)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberLookup)->ArgsProduct({{1000, 100000}, {0, 1}});
BENCHMARK(BM_MemberLookup_Nlohmann)->ArgsProduct({{1000, 100000}, {0, 1}});
// Only twitter.json is measured, once for ours and once for nlohmann. A single iteration is enough
// because the figures are byte counts, not times.
BENCHMARK(BM_TreeMemory)->Args({0, 0})->Args({0, 1})->Iterations(1);

// Refuses to run without its documents rather than measuring empty texts.
int main(int argc, char** argv) {
  // Every document is checked before benchmark::Initialize, so all missing paths are listed at
  // once. Exit code 2 marks missing data and 1 marks unrecognized flags.
  bool missing = false;
  for (const char* name : kFiles) {
    std::ifstream in(data_path(name), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "json_bench: benchmark data missing: %s\n", data_path(name).c_str());
      missing = true;
    }
  }
  if (missing) {
    std::fprintf(stderr,
                 "json_bench: these documents live in ../shared/bench-data beside the "
                 "repository; copy them there to run this benchmark.\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
