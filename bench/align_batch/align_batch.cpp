// calculateDeltaForFrameBatch end to end through the service's answer (read the request, compute,
// write the reply) for batches of 10,000 to 400,000 layers: throughput in MB of request text per
// second and page faults per MB, next to the same work in Node.js (JSON.parse, the loop,
// JSON.stringify). The allocator runs as the service sets it up.
//
//   build/bench/align_batch/align_batch [rounds, default 5] [layers ...]
//
// Each figure is the median of the rounds.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/machine_load.h"
#include "support/median.h"
#include "ws/memory_release.h"
#include "ws/routing.h"

namespace {

// Writes the request text by hand, one object per layer. The fixed seed makes the text the same
// for a given layer count whenever the program runs, so figures from separate runs describe the
// same work.
std::string batch_request(int layers) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> coord(-20000, 200000);
  std::uniform_int_distribution<int> margin(-50, 50);
  // Coordinates are drawn in hundredths and split in two. For -12345 the division gives -123 and
  // the remainder -45; abs drops the second minus sign, so -123.45 is written.
  auto number = [&](std::string& out) {
    const int v = coord(rng);
    out += std::to_string(v / 100);
    out += '.';
    out += std::to_string(std::abs(v % 100));
  };
  std::string s =
      R"({"type":"calculateDeltaForFrameBatch","prefix":"TESSL","data":{"requestId":"bench","key":"alignCenter","frameWidth":1920,"frameHeight":1080,"requests":[)";
  for (int i = 0; i < layers; ++i) {
    if (i) s += ',';
    s += R"({"points":{"points":[)";
    for (int p = 0; p < 4; ++p) {
      s += p ? ",[" : "[";
      number(s);
      s += ',';
      number(s);
      s += ']';
    }
    s += R"(]},"frameMarginX":)" + std::to_string(margin(rng)) + R"(,"frameMarginY":)" +
         std::to_string(margin(rng)) + R"(,"layerIndex":)" + std::to_string(i + 1) + "}";
  }
  s += "]}}";
  return s;
}

// The kernel counts these faults, the ones served without disk access, over the whole life of the
// process. One reading means little alone, so main subtracts two.
long minor_faults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

struct NodeFigures {
  double ms = 0.0;
  std::size_t reply = 0;  // JSON.stringify writes 0.0 as 0, so a little shorter than ours
};

// Hands the request over as a file and reads back one line of figures. The process id in the file
// name keeps two benchmark runs from overwriting each other's request.
std::optional<NodeFigures> node_reference(const std::string& request, int rounds) {
  const auto script = ostrel::bench::node_script("align_batch.js");
  if (!script) return std::nullopt;
  const auto file = std::filesystem::temp_directory_path() /
                    ("ostrel-align-batch-" + std::to_string(::getpid()) + ".json");
  // The unnamed stream is closed at the end of this statement, so the whole request is on disk
  // before the child starts.
  std::ofstream(file, std::ios::binary) << request;
  ostrel::bench::ChildProcess node({"node", *script, file.string(), std::to_string(rounds)});
  const auto line = node.line();
  // The child was given only a path, so the file may be removed only after the child has ended.
  node.wait();
  std::filesystem::remove(file);
  if (!line) return std::nullopt;
  // The line holds milliseconds, a space and the reply size. For "12.5 3400000" atof stops at the
  // space and gives 12.5, and strtoull starts just after it.
  return NodeFigures{std::atof(line->c_str()),
                     std::strtoull(line->c_str() + line->find(' ') + 1, nullptr, 10)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 400000};
  // Must come before the first request is built, so that all sizes and rounds run under the same
  // allocator settings.
  ostrel::ws::limit_retained_memory();

  std::printf(
      "\ncalculateDeltaForFrameBatch through the service's answer (median of %d rounds; load: "
      "1-minute load average / processors busy with other programs)\n",
      rounds);
  std::printf("%8s %8s %10s %10s %10s %12s %10s %10s %11s %11s\n", "layers", "MB", "ms", "MB/s",
              "faults/MB", "reply bytes", "node ms", "node MB/s", "vs node", "load");
  for (int layers : sizes) {
    const std::string request = batch_request(layers);
    const double mb = static_cast<double>(request.size()) / 1e6;
    std::vector<double> seconds, faults;
    std::size_t reply_size = 0;
    // Started once the request exists, so building it does not count towards the load reading.
    const ostrel::bench::LoadMeter meter;
    for (int i = 0; i < rounds; ++i) {
      const long faults_before = minor_faults();
      const auto start = std::chrono::steady_clock::now();
      auto reply = ostrel::ws::answer_text(request);
      const auto end = std::chrono::steady_clock::now();
      // Read after the clock has stopped but while the reply is still alive, so neither this call
      // nor freeing the reply is in the time.
      faults.push_back(static_cast<double>(minor_faults() - faults_before));
      if (!reply) {
        std::fprintf(stderr, "the request was not answered\n");
        return 1;
      }
      reply_size = reply->size();
      seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    // Stopped before the Node run, whose processor time would otherwise fall within the measured
    // span.
    const auto load = meter.stop();
    const double s = ostrel::bench::median(seconds);
    std::string node_ms = "n/a", node_rate = "n/a", versus = "n/a";
    if (const auto node = node_reference(request, rounds)) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f", node->ms);
      node_ms = buf;
      std::snprintf(buf, sizeof buf, "%.1f", mb / (node->ms / 1e3));
      node_rate = buf;
      // Node's time divided by ours: 300 ms against 0.15 s prints 2.00x, so above 1 the service is
      // faster.
      std::snprintf(buf, sizeof buf, "%.2fx", (node->ms / 1e3) / s);
      versus = buf;
    }
    std::printf("%8d %8.1f %10.1f %10.1f %10.0f %12zu %10s %10s %11s %11s\n", layers, mb, s * 1e3,
                mb / s, ostrel::bench::median(faults) / mb, reply_size, node_ms.c_str(),
                node_rate.c_str(), versus.c_str(), ostrel::bench::describe(load).c_str());
    std::fflush(stdout);
  }
  return 0;
}
