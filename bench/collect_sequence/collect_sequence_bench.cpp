// copyAssets of one image sequence (one frame named, the others found as its siblings) against
// `cp -r` of the same folder, timed in the same run on the same disk.
//
//   collect_sequence_bench [frames=5000] [frame_bytes=204800] [rounds=3] [work_folder=/tmp]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "json/value.h"
#include "operations/gathr_operations/collection.h"

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pads the number to five digits, so frame 1 is shot_00001.png and the names of a sequence differ
// only in their digits.
std::string frame_name(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "shot_%05d.png", i);
  return buf;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With an
// even count the upper of the two middle values is returned: for four values, the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 5000;
  const std::size_t frame_bytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 204800;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  // The random suffix gives each run its own folder, which can be deleted whole at the end.
  const fs::path base = (argc > 4 ? fs::path(argv[4]) : fs::temp_directory_path()) /
                        ("ostrel-collect-bench-" + std::to_string(std::random_device{}()));

  const fs::path seq = base / "src" / "seq";
  fs::create_directories(seq);
  std::string content(frame_bytes, '\0');
  std::mt19937 rng(7);
  for (auto& c : content) c = static_cast<char>(rng());
  for (int i = 1; i <= frames; ++i) {
    // Changes one byte so that neighbouring frames differ without refilling the buffer. The value
    // wraps at 256, so frame 257 has the same content as frame 1.
    content[0] = static_cast<char>(i);
    std::ofstream(seq / frame_name(i), std::ios::binary).write(content.data(), content.size());
  }

  const fs::path dest = base / "out";
  const fs::path footage = dest / "(Footage)";
  const fs::path cp_target = base / "cp";
  // Only frame 1 is named. The handler has to find the other frames itself, which makes that
  // search part of the measured time.
  json::Object data{
      {"destFolderPath", dest.string()},
      {"footageFolderPath", footage.string()},
      {"assets", json::Array{json::Object{{"externalPath", (seq / frame_name(1)).string()},
                                          {"isSequence", true}}}}};

  std::vector<double> ours, cp;
  for (int round = 0; round < rounds; ++round) {
    // Alternate who goes first so that neither always meets a warmer cache.
    for (int turn = 0; turn < 2; ++turn) {
      // Round 0 runs copyAssets and then cp; in round 1 the sum is odd on the first turn, so cp
      // goes first.
      if ((round + turn) % 2 == 0) {
        // The old copy is deleted before the clock starts, so the handler writes new files each
        // time and the deletion is not measured.
        fs::remove_all(dest);
        ::sync();  // start from a clean page cache, not from the other copy's dirty pages
        const auto start = std::chrono::steady_clock::now();
        auto reply = operations::handle_copy_assets("copyAssets", "GATHR", data);
        ours.push_back(seconds_since(start));
        // The named frame is not in this list, so 5000 frames must give 4999 extra paths. The
        // check comes after the time is taken and stops a partial copy from passing as a fast one.
        const auto* extra = reply ? reply->find("extraCopiedPaths") : nullptr;
        if (!reply || !reply->find("success")->as_bool() || !extra ||
            extra->as_array().size() != static_cast<std::size_t>(frames - 1)) {
          std::fprintf(stderr, "copyAssets did not copy the whole sequence\n");
          return 1;
        }
      } else {
        fs::remove_all(cp_target);
        // With the target folder present, cp places the sequence inside it as cp/seq.
        fs::create_directories(cp_target);
        ::sync();
        const std::string cmd = "cp -r '" + seq.string() + "' '" + cp_target.string() + "'";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
          std::fprintf(stderr, "cp failed\n");
          return 1;
        }
        cp.push_back(seconds_since(start));
      }
    }
  }
  fs::remove_all(base);

  const double o = median(ours), c = median(cp);
  // The defaults give 5000 x 204800 bytes, or 1024 MB.
  const double mb = static_cast<double>(frames) * static_cast<double>(frame_bytes) / 1e6;
  std::printf("frames %d x %zu bytes (%.0f MB), %d rounds, medians:\n", frames, frame_bytes, mb,
              rounds);
  std::printf("  copyAssets  %.3f s  (%.0f MB/s)\n", o, mb / o);
  std::printf("  cp -r       %.3f s  (%.0f MB/s)\n", c, mb / c);
  // Above 1 means that copyAssets took longer than cp.
  std::printf("  ratio       %.2f x cp\n", o / c);
  return 0;
}
