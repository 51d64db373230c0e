// Both collection reports for a large collection: 10,000 files and 1,000 effects.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "operations/gathr_operations/reports.h"

namespace {

using namespace ostrel::operations;

// Fills the data from fixed values and loop counters alone, so both reports are built from equal
// input in each run. The modulo tests mix the cases a report must handle, such as files with and
// without a subfolder.
ReportData large_collection() {
  ReportData d;
  d.date = "2026-12-17 10:30";
  d.file_name = "Feature_Film_v12.aep";
  d.root_folder_path = "D:\\Projects\\Feature";
  d.scope = "Whole project";
  for (int i = 0; i < 200; ++i)
    d.collected_compositions.push_back({"Comp " + std::to_string(i), i % 10 == 0});
  d.num_files = 10000;
  d.num_proxies = 12;
  d.size_files = "48.2 GB";
  d.footage_folder_path = "D:\\Out\\(Footage)";
  // Every third file has an empty folder; the others share up to 100 sequence folders, so file 250
  // goes to plates/seq_2. The index is widened before multiplying because the last size, 9999 x
  // 524287 = 5242345713, does not fit in 32 bits.
  for (int i = 0; i < 10000; ++i) {
    d.collected_files.push_back({"plate_" + std::to_string(i) + ".exr",
                                 i % 3 ? "plates/seq_" + std::to_string(i / 100) : "",
                                 static_cast<std::uint64_t>(i) * 524287u});
  }
  d.renderers = {true, false, true};
  for (int i = 0; i < 1000; ++i) {
    ReportEffect e;
    e.match_name = "ADBE Effect " + std::to_string(i);
    // Each fourth effect keeps the default display name, leaving 250 of 1,000 with a match name
    // only.
    if (i % 4) e.display_name = "Effect " + std::to_string(i);
    e.times_used = static_cast<std::uint32_t>(i % 17 + 1);
    e.used_in = {"Comp 1", "Comp 2", "Comp " + std::to_string(i % 200)};
    d.effects_used.push_back(std::move(e));
  }
  for (int i = 0; i < 50; ++i) {
    d.fonts_used.push_back({"Font " + std::to_string(i),
                            "Font-" + std::to_string(i),
                            i % 2 == 0,
                            3,
                            {"Comp 1", "Titles"}});
  }
  d.comments = "Deliver by Friday.\nCheck the grade.";
  d.render_folder_path = "D:\\Out\\Renders";
  return d;
}

// The report builder is a template argument, so one body serves both formats.
template <std::string (*Build)(const ReportData&)>
void BM_Report(benchmark::State& state) {
  const ReportData data = large_collection();
  std::size_t lines = 0;
  for (auto _ : state) {
    std::string text = Build(data);
    lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    benchmark::DoNotOptimize(text);
  }
  // The inverted rate divides the time of one iteration by the thousands of lines: 6 ms for 12,000
  // lines gives 0.5 ms.
  state.counters["lines"] = static_cast<double>(lines);
  // Time per thousand lines.
  state.counters["time_per_1k_lines"] = benchmark::Counter(
      static_cast<double>(lines) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Report<build_text_report>)->Name("text_report")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report<build_markdown_report>)->Name("markdown_report")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
