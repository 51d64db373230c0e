// Copies a tree of 2,000 files with copy_folder and with `cp -r`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tools/unpack.h"

namespace fs = std::filesystem;

namespace {
constexpr int kFiles = 2000;
constexpr int kRounds = 5;

// Times run() kRounds times and keeps the shortest, the round least disturbed by other work. run
// must write to dest: it is deleted before each round, outside the timed part, so no round copies
// over the files of the last.
template <class F>
double best_seconds(const fs::path& dest, F&& run) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    fs::remove_all(dest);
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}
}  // namespace

int main() {
  const fs::path work =
      fs::temp_directory_path() / ("ostrel-bench-copy-" + std::to_string(std::random_device{}()));
  const fs::path tree = work / "tree";
  // A fixed seed keeps file sizes and contents the same from run to run.
  std::mt19937 rng(7);
  std::uintmax_t bytes = 0;
  // Sizes from a few hundred bytes to about 200 KB, in nested folders, like a plug-in bundle.
  for (int i = 0; i < kFiles; ++i) {
    // File 23 lands in d3/e2/f23.bin. As 20 and 7 share no factor, the files spread over all 140
    // folder pairs, about 14 in each.
    const fs::path p = tree / ("d" + std::to_string(i % 20)) / ("e" + std::to_string(i % 7)) /
                       ("f" + std::to_string(i) + ".bin");
    fs::create_directories(p.parent_path());
    std::string data(256 + rng() % 200'000, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    bytes += data.size();
    std::ofstream(p, std::ios::binary) << data;
  }
  const double ours = best_seconds(work / "ours", [&] {
    const auto r = ostrel::tools::copy_folder(tree, work / "ours");
    if (!r) std::fprintf(stderr, "copy_folder: %s\n", r.error().c_str());
  });
  const double theirs = best_seconds(work / "cp", [&] {
    // best_seconds has just removed the target, so cp creates it as the copy of tree itself, not
    // as a folder holding tree.
    const std::string cmd = "cp -r '" + tree.string() + "' '" + (work / "cp").string() + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  });
  std::printf("%d files, %.1f MB, best of %d rounds\n", kFiles, bytes / 1e6, kRounds);
  std::printf("copy_folder %.3f s  cp -r %.3f s  ratio %.2f\n", ours, theirs, ours / theirs);
  fs::remove_all(work);
  return 0;
}
