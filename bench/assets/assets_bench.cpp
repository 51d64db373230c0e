// Reading the largest script, index lookups, and the build step over the whole page folder.
// Run after a build: build/bench/assets_bench (OSTREL_UI_DIST=<folder> to pick another page).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "embed.h"

namespace {

using ostrel::embed::EmbeddedTables;

std::string dist_folder() {
  const char* env = std::getenv("OSTREL_UI_DIST");
  return env != nullptr ? env : UI_DIST;
}

// Reads and embeds the folder once, on the first call, and shares the result with the lookup and
// read benchmarks. An unreadable folder ends the program here, so callers never see empty tables
// from a failed read.
const EmbeddedTables& tables() {
  static const EmbeddedTables t = [] {
    auto files = ostrel::embed::read_dist(dist_folder());
    if (!files) {
      std::fprintf(stderr, "%s\n", files.error().c_str());
      std::exit(1);
    }
    return std::move(*ostrel::embed::embed(std::move(*files)));
  }();
  return t;
}

// The order of the two statics matters: view is built before s and destroyed after it, so the
// store never outlives the view it came from.
const ostrel::config::AssetStore& store() {
  static const ostrel::embed::TablesView view(tables());
  static const ostrel::config::AssetStore s = view.store();
  return s;
}

// The script whose stream is the longest: the main module.
std::string largest_script() {
  // Stays empty when no .js record has a non-empty stream. On equal sizes the earlier record wins,
  // because the comparison is strict.
  std::string path;
  std::size_t size = 0;
  for (const auto& r : tables().records) {
    if (r.path.ends_with(".js") && r.stream.size() > size) {
      size = r.stream.size();
      path = r.path;
    }
  }
  return path;
}

void BM_ReadLargestScript(benchmark::State& state) {
  // Looked up before the loop, so the folder read behind the first tables() call is not timed.
  const std::string path = largest_script();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto data = store().read_asset(path);
    bytes = data->size();
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetLabel(path + " " + std::to_string(bytes) + " bytes");
}
BENCHMARK(BM_ReadLargestScript)->Unit(benchmark::kMicrosecond);

void BM_LookupHit(benchmark::State& state) {
  const std::string path = largest_script();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store().table().find(path));
  }
}
BENCHMARK(BM_LookupHit);

void BM_LookupMiss(benchmark::State& state) {
  const std::string path = "/assets/not-in-the-table-00000000.js";
  for (auto _ : state) {
    benchmark::DoNotOptimize(store().table().find(path));
  }
}
BENCHMARK(BM_LookupMiss);

// Goes around tables() on purpose of measuring the full step: each iteration reads the folder from
// disk again, embeds it and generates the source text. The iteration count is fixed at three
// instead of being chosen by the library.
void BM_EmbedWholeFolder(benchmark::State& state) {
  std::size_t records = 0;
  for (auto _ : state) {
    auto files = ostrel::embed::read_dist(dist_folder());
    auto t = ostrel::embed::embed(std::move(*files));
    benchmark::DoNotOptimize(ostrel::embed::emit_source(*t, "embedded_assets"));
    records = t->records.size();
  }
  state.SetLabel(std::to_string(records) + " files");
}
BENCHMARK(BM_EmbedWholeFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
