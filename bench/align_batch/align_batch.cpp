// A calculateDeltaForFrameBatch of 100,000 layers end to end through the service's answer
// (read the request, compute, write the reply), in MB/s of request text, next to the same work in
// Node.js (JSON.parse, the loop, JSON.stringify).
//
//   build/bench/align_batch/align_batch [layers, default 100000] [rounds, default 5]
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/child_process.h"
#include "ws/routing.h"

namespace {

std::string batch_request(int layers) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> coord(-20000, 200000);
  std::uniform_int_distribution<int> margin(-50, 50);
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

}  // namespace

int main(int argc, char** argv) {
  const int layers = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string request = batch_request(layers);
  const double mb = static_cast<double>(request.size()) / 1e6;

  double best = 1e300;
  std::size_t reply_size = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto reply = ostrel::ws::answer_text(request);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!reply) {
      std::fprintf(stderr, "the request was not answered\n");
      return 1;
    }
    reply_size = reply->size();
    best = std::min(best, s);
  }
  std::printf("\ncalculateDeltaForFrameBatch, %d layers, %.1f MB request, best of %d\n", layers, mb,
              rounds);
  std::printf("%-10s %10s %10s %12s\n", "", "ms", "MB/s", "reply bytes");
  std::printf("%-10s %10.1f %10.1f %12zu\n", "service", best * 1e3, mb / best, reply_size);

  if (auto script = ostrel::bench::node_script("align_batch.js")) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("ostrel-align-batch-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file, std::ios::binary) << request;
    ostrel::bench::ChildProcess node({"node", *script, file.string(), std::to_string(rounds)});
    const auto line = node.line();
    node.wait();
    std::filesystem::remove(file);
    if (line) {
      const double node_ms = std::atof(line->c_str());
      const std::size_t node_reply =
          std::strtoull(line->c_str() + line->find(' ') + 1, nullptr, 10);
      std::printf("%-10s %10.1f %10.1f %12zu\n", "node", node_ms, mb / (node_ms / 1e3), node_reply);
      std::printf("service/node speed: %.2f (goal: above 1)\n", (node_ms / 1e3) / best);
    }
  }
  return 0;
}
