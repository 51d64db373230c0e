// Unpacks a 200 MB archive of 2,000 files with extract_zip and with `unzip -q`, first with
// Deflate entries (made by zip) and then with Zstandard entries (assembled here); then a
// tenth of the tree with PPMd entries (made by 7z) against `7z x`.
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/unpack.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 100 * 1000;
constexpr int kRounds = 3;

std::string file_content(unsigned seed) {
  static const char* words[] = {"layer ",    "composition ", "render ", "mask ",
                                "keyframe ", "ease ",        "null ",   "track\n",
                                "0.25 ",     "expression ",  "{",       "}\n"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(kFileSize);
  // Two thirds text, one third noise, like a package of scripts and images.
  while (out.size() < kFileSize * 2 / 3) out += words[rng() % 12];
  while (out.size() < kFileSize) out += static_cast<char>(rng());
  out.resize(kFileSize);
  return out;
}

void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A plain ZIP with one Zstandard entry per file of the tree.
void write_zstd_zip(const fs::path& tree, const fs::path& archive) {
  std::ofstream out(archive, std::ios::binary);
  std::string central;
  std::uint32_t offset = 0;
  int count = 0;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(tree))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    std::ifstream in(p, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    std::string packed(ZSTD_compressBound(data.size()), '\0');
    packed.resize(ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), 3));
    const auto crc = static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    const std::string name = fs::relative(p, tree).generic_string();
    std::string head;
    put32(head, 0x04034b50);
    put16(head, 63);
    put16(head, 0);
    put16(head, 93);
    put32(head, 0);
    put32(head, crc);
    put32(head, static_cast<std::uint32_t>(packed.size()));
    put32(head, static_cast<std::uint32_t>(data.size()));
    put16(head, static_cast<std::uint32_t>(name.size()));
    put16(head, 0);
    head += name;
    out << head << packed;
    put32(central, 0x02014b50);
    put16(central, 0x033F);
    put16(central, 63);
    put16(central, 0);
    put16(central, 93);
    put32(central, 0);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(packed.size()));
    put32(central, static_cast<std::uint32_t>(data.size()));
    put16(central, static_cast<std::uint32_t>(name.size()));
    put32(central, 0);
    put32(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += name;
    offset += static_cast<std::uint32_t>(head.size() + packed.size());
    ++count;
  }
  std::string end;
  put32(end, 0x06054b50);
  put32(end, 0);
  put16(end, static_cast<std::uint32_t>(count));
  put16(end, static_cast<std::uint32_t>(count));
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, offset);
  put16(end, 0);
  out << central << end;
}

template <class F>
double best_seconds(const fs::path& dest, F&& run) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

int system_ok(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  if (rc != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return rc;
}

double time_ours(const fs::path& archive, const fs::path& work) {
  return best_seconds(work / "ours", [&] {
    const auto r = ostrel::tools::extract_zip(archive, work / "ours");
    if (!r) std::fprintf(stderr, "extract_zip: %s\n", r.error().c_str());
  });
}

}  // namespace

int main() {
  const fs::path work =
      fs::temp_directory_path() / ("ostrel-bench-unzip-" + std::to_string(std::random_device{}()));
  const fs::path tree = work / "tree";
  for (int i = 0; i < kFiles; ++i) {
    const fs::path p =
        tree / ("dir" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".dat");
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << file_content(static_cast<unsigned>(i));
  }
  if (system_ok("cd '" + tree.string() + "' && zip -qr '" + (work / "deflate.zip").string() +
                "' .") != 0)
    return 1;
  write_zstd_zip(tree, work / "zstd.zip");

  std::printf("%d files, %.0f MB, best of %d rounds\n", kFiles, kFiles * kFileSize / 1e6, kRounds);
  const double mb = kFiles * kFileSize / 1e6;
  const double deflate = time_ours(work / "deflate.zip", work);
  const double zstd = time_ours(work / "zstd.zip", work);
  // unzip has no Zstandard support, so both archives are measured against its Deflate time.
  const double unzip = best_seconds(work / "unzip", [&] {
    system_ok("unzip -q -o '" + (work / "deflate.zip").string() + "' -d '" +
              (work / "unzip").string() + "'");
  });
  std::printf("unzip -q, Deflate       %6.3f s  %7.1f MB/s  (archive %.1f MB)\n", unzip, mb / unzip,
              fs::file_size(work / "deflate.zip") / 1e6);
  std::printf("extract_zip, Deflate    %6.3f s  %7.1f MB/s  %.2f x unzip's time\n", deflate,
              mb / deflate, deflate / unzip);
  std::printf(
      "extract_zip, Zstandard  %6.3f s  %7.1f MB/s  %.2f x unzip's time (archive %.1f MB)\n", zstd,
      mb / zstd, zstd / unzip, fs::file_size(work / "zstd.zip") / 1e6);

  // PPMd is slow in both directions, so a tenth of the tree keeps the run short.
  constexpr int kPpmdFiles = 200;
  if (system_ok("cd '" + tree.string() + "' && 7z a -tzip -mm=PPMd '" +
                (work / "ppmd.zip").string() + "' dir0 dir1 > /dev/null") != 0)
    return 1;
  const double ppmd_mb = kPpmdFiles * kFileSize / 1e6;
  const double ppmd = time_ours(work / "ppmd.zip", work);
  const double seven = best_seconds(work / "7z", [&] {
    system_ok("7z x -y -bd '-o" + (work / "7z").string() + "' '" + (work / "ppmd.zip").string() +
              "' > /dev/null");
  });
  std::printf("7z x, PPMd              %6.3f s  %7.1f MB/s  (%d files, archive %.1f MB)\n", seven,
              ppmd_mb / seven, kPpmdFiles, fs::file_size(work / "ppmd.zip") / 1e6);
  std::printf("extract_zip, PPMd       %6.3f s  %7.1f MB/s  %.2f x 7z's time\n", ppmd,
              ppmd_mb / ppmd, ppmd / seven);
  fs::remove_all(work);
  return 0;
}
