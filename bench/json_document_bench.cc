// JSON documents: typed reads and writes by path, and merging, beside
// nlohmann-json and RapidJSON doing the same work on the same documents in
// the same run. Run with --benchmark_repetitions=5 and compare medians.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "json/json_document.h"

namespace {

constexpr int kEntries = 64;

// A translation answer with kEntries result pairs, in ASCII so that every
// library reads the same bytes.
std::string answer_text() {
  std::string text = R"({"from":"zh","to":"en","trans_result":[)";
  for (int i = 0; i < kEntries; ++i) {
    if (i) text += ",";
    text += R"({"src":"source line )" + std::to_string(i) + R"(","dst":"target line )" + std::to_string(i) + R"("})";
  }
  return text + "]}";
}

std::vector<std::string> dst_paths() {
  std::vector<std::string> paths;
  for (int i = 0; i < kEntries; ++i) paths.push_back("trans_result[" + std::to_string(i) + "].dst");
  return paths;
}

std::vector<std::string> dst_pointers() {
  std::vector<std::string> paths;
  for (int i = 0; i < kEntries; ++i) paths.push_back("/trans_result/" + std::to_string(i) + "/dst");
  return paths;
}

// Reading every dst of the answer by path, as the translation client does.
void BM_ReadByPath_Yz(benchmark::State& state) {
  yz::JsonDocument doc;
  doc.parse(answer_text());
  const std::vector<std::string> paths = dst_paths();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& path : paths) total += doc.get_text(path).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ReadByPath_Yz);

void BM_ReadByPath_Nlohmann(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(answer_text());
  const std::vector<std::string> pointers = dst_pointers();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& pointer : pointers) {
      total += doc.at(nlohmann::json::json_pointer(pointer)).get<std::string>().size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ReadByPath_Nlohmann);

void BM_ReadByPath_RapidJson(benchmark::State& state) {
  rapidjson::Document doc;
  const std::string text = answer_text();
  doc.Parse(text.c_str());
  const std::vector<std::string> pointers = dst_pointers();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& pointer : pointers) {
      const rapidjson::Value* value = rapidjson::Pointer(pointer.c_str()).Get(doc);
      total += std::string(value->GetString(), value->GetStringLength()).size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ReadByPath_RapidJson);

// Writing the credentials members by path into a fresh object, then
// serializing it, as saving the credentials file does.
void BM_WriteByPath_Yz(benchmark::State& state) {
  for (auto _ : state) {
    yz::JsonDocument doc;
    doc.parse("{}");
    doc.set_text("AppID", "20240101000000001");
    doc.set_text("SecretKey", "abcdefghijklmnopqrst");
    benchmark::DoNotOptimize(doc.to_text());
  }
}
BENCHMARK(BM_WriteByPath_Yz);

void BM_WriteByPath_Nlohmann(benchmark::State& state) {
  for (auto _ : state) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["AppID"] = "20240101000000001";
    doc["SecretKey"] = "abcdefghijklmnopqrst";
    benchmark::DoNotOptimize(doc.dump());
  }
}
BENCHMARK(BM_WriteByPath_Nlohmann);

// Merging a nested object text into a document with the same shape, adding
// the members the document lacks.
std::string nested_text(int depth, const std::string& leaf) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"k":1,"a":)";
  text += "{" + leaf + "}";
  text.append(static_cast<std::size_t>(depth), '}');
  return text;
}

void BM_MergeText_Yz(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const std::string base = nested_text(depth, R"("old":1)");
  const std::string patch = nested_text(depth, R"("new":2)");
  for (auto _ : state) {
    state.PauseTiming();
    yz::JsonDocument doc;
    doc.parse(base);
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc.merge_text("", patch, false, true));
  }
}
BENCHMARK(BM_MergeText_Yz)->Arg(16)->Arg(1024);

void BM_MergeText_Nlohmann(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const std::string base = nested_text(depth, R"("old":1)");
  const std::string patch = nested_text(depth, R"("new":2)");
  for (auto _ : state) {
    state.PauseTiming();
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(base);
    state.ResumeTiming();
    doc.merge_patch(nlohmann::ordered_json::parse(patch));
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_MergeText_Nlohmann)->Arg(16)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
