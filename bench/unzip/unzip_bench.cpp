// Unpacks one tree of 2,000 files of 100 KB, packed once per compression method, with
// extract_zip and with the peers that read that method: `7z x`, `bsdtar -xf` and `unzip -q`.
// A peer counts for a method when its trial run unpacks every byte. Each round runs every tool
// once, one after the other, so load from other programs falls on all of them alike; figures
// are medians of the rounds: wall time, CPU time and page faults; each row shows the 1-minute
// load average sampled before each of its runs. The allocator runs as the tool service sets it up,
// since packages are unpacked in the process that serves the tools.
//
// --one-core pins this process and the peers it starts to one processor (the one it starts on, or
// CPU N with --one-core=N), so every tool, extract_zip's threads included, runs on one core. The
// ratios then compare CPU time, which other programs on a shared machine disturb far less than
// wall time; page faults do not depend on load at all.
//
// Usage: unzip_bench [--rounds=N] [--one-core[=CPU]] [method ...]   (methods by their table names)
#include <lzma.h>
#include <sched.h>
#include <sys/resource.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tools/unpack.h"
#include "ws/memory_release.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 100 * 1000;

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

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

bool shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// --- archives the archivers here cannot make -------------------------------------------------

void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

using Compress = std::function<std::string(const std::string&)>;

std::string zstd_compress(const std::string& data) {
  std::string packed(ZSTD_compressBound(data.size()), '\0');
  packed.resize(ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), 3));
  return packed;
}

std::string xz_compress(const std::string& data) {
  std::string packed(lzma_stream_buffer_bound(data.size()), '\0');
  std::size_t pos = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                          reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                          reinterpret_cast<std::uint8_t*>(packed.data()), &pos, packed.size());
  packed.resize(pos);
  return packed;
}

// A plain ZIP with one entry of `method` per file of the tree.
bool write_zip(const fs::path& tree, const fs::path& archive, std::uint16_t method,
               const Compress& compress) {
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
    const std::string packed = compress(data);
    const auto crc = static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    const std::string name = fs::relative(p, tree).generic_string();
    std::string head;
    put32(head, 0x04034b50);
    put16(head, 63);
    put16(head, 0);
    put16(head, method);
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
    put16(central, method);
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
  return static_cast<bool>(out);
}

// --- methods and tools -----------------------------------------------------------------------

struct Method {
  const char* name;
  // Packs the tree (the current folder of the command) into {archive}; or assembles it here.
  const char* command;
  std::uint16_t number = 0;
  Compress compress = nullptr;
};

const Method kMethods[] = {
    {"stored", "zip -qr0 {archive} ."},
    {"Deflate", "zip -qr {archive} ."},
    {"Deflate64", "7z a -tzip -mm=Deflate64 {archive} ."},
    {"BZip2", "7z a -tzip -mm=BZip2 {archive} ."},
    {"LZMA", "7z a -tzip -mm=LZMA {archive} ."},
    {"PPMd", "7z a -tzip -mm=PPMd {archive} ."},
    {"XZ", nullptr, 95, xz_compress},
    {"Zstandard", nullptr, 93, zstd_compress},
};

struct Tool {
  const char* name;
  // Unpacks {archive} into the existing folder {out}; null for extract_zip itself.
  const char* command;
};

const Tool kTools[] = {
    {"extract_zip", nullptr},
    {"7z x", "7z x -y -bd -o{out} {archive}"},
    {"bsdtar", "bsdtar -xf {archive} -C {out}"},
    {"unzip -q", "unzip -q -o {archive} -d {out}"},
};
constexpr std::size_t kToolCount = std::size(kTools);

std::string expand(std::string cmd, const fs::path& archive, const fs::path& out) {
  for (auto at = cmd.find("{archive}"); at != std::string::npos; at = cmd.find("{archive}"))
    cmd.replace(at, 9, quoted(archive));
  for (auto at = cmd.find("{out}"); at != std::string::npos; at = cmd.find("{out}"))
    cmd.replace(at, 5, quoted(out));
  return cmd;
}

struct Usage {
  double cpu = 0;  // user and system seconds
  double faults = 0;
};

Usage usage(int who) {
  rusage u{};
  getrusage(who, &u);
  const auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {s(u.ru_utime) + s(u.ru_stime), static_cast<double>(u.ru_minflt + u.ru_majflt)};
}

struct Run {
  bool ok = false;
  double wall = 0;
  double cpu = 0;
  double faults = 0;
};

// One unpacking into a fresh `out`; ok when the tool succeeded and wrote the whole tree.
Run run_tool(const Tool& tool, const fs::path& archive, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  Run r;
  const int who = tool.command ? RUSAGE_CHILDREN : RUSAGE_SELF;
  const Usage u0 = usage(who);
  const auto t0 = std::chrono::steady_clock::now();
  if (tool.command) {
    r.ok = shell(expand(tool.command, archive, out));
  } else {
    const auto result = ostrel::tools::extract_zip(archive, out);
    if (!result) std::fprintf(stderr, "extract_zip: %s\n", result.error().c_str());
    r.ok = result.ok();
  }
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const Usage u1 = usage(who);
  r.cpu = u1.cpu - u0.cpu;
  r.faults = u1.faults - u0.faults;
  if (r.ok) {
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
      if (e.is_regular_file()) bytes += e.file_size();
    r.ok = bytes == kFiles * kFileSize;
  }
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double load_now() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Row {
  std::string method;
  double archive_mb = 0;
  std::vector<Run> runs[kToolCount];  // empty: the tool does not read this method
  std::vector<double> loads;
};

double median_of(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const auto& r : runs) v.push_back(r.*field);
  return median(v);
}

std::string cell(const std::vector<Run>& runs) {
  if (runs.empty()) return "—";
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.3f (%.2f, %.0f pf)", median_of(runs, &Run::wall),
                median_of(runs, &Run::cpu), median_of(runs, &Run::faults));
  return buf;
}

// The processor to run on: `arg` after "--one-core=", or the one this process is on.
bool pin_to_one_core(const char* arg) {
  const int cpu = *arg ? std::atoi(arg) : sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) return false;
  std::fprintf(stderr, "pinned to CPU %d\n", cpu);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ostrel::ws::limit_retained_memory();
  int rounds = 3;
  bool one_core = false;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg == "--one-core" || arg.rfind("--one-core=", 0) == 0) {
      one_core = true;
      if (!pin_to_one_core(arg.size() > 11 ? arg.c_str() + 11 : "")) {
        std::fprintf(stderr, "cannot pin to one processor: %s\n", arg.c_str());
        return 1;
      }
    } else {
      only.push_back(arg);
    }
  }

  const fs::path work =
      fs::temp_directory_path() / ("ostrel-bench-unzip-" + std::to_string(std::random_device{}()));
  const fs::path tree = work / "tree";
  for (int i = 0; i < kFiles; ++i) {
    const fs::path p =
        tree / ("dir" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".dat");
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << file_content(static_cast<unsigned>(i));
  }

  std::vector<Row> rows;
  for (const auto& m : kMethods) {
    if (!only.empty() && std::find(only.begin(), only.end(), m.name) == only.end()) continue;
    const fs::path archive = work / (std::string(m.name) + ".zip");
    const bool made = m.command
                          ? shell("cd " + quoted(tree) + " && " + expand(m.command, archive, {}))
                          : write_zip(tree, archive, m.number, m.compress);
    if (!made) {
      std::fprintf(stderr, "could not pack the tree with %s\n", m.name);
      return 1;
    }
    Row row;
    row.method = m.name;
    row.archive_mb = static_cast<double>(fs::file_size(archive)) / 1e6;
    // The trial run also brings the archive into the page cache.
    bool tool_reads[kToolCount];
    for (std::size_t t = 0; t < kToolCount; ++t) {
      tool_reads[t] = run_tool(kTools[t], archive, work / "out").ok;
      if (t == 0 && !tool_reads[t]) {
        std::fprintf(stderr, "extract_zip failed on %s\n", m.name);
        return 1;
      }
    }
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t t = 0; t < kToolCount; ++t) {
        if (!tool_reads[t]) continue;
        row.loads.push_back(load_now());
        row.runs[t].push_back(run_tool(kTools[t], archive, work / "out"));
      }
    }
    fs::remove_all(work / "out");
    fs::remove(archive);
    rows.push_back(std::move(row));
  }
  fs::remove_all(work);

  std::printf(
      "Unpacking %d files of %zu KB (%.0f MB)%s: wall seconds (CPU seconds, page faults), median "
      "of %d rounds\n",
      kFiles, kFileSize / 1000, kFiles * kFileSize / 1e6, one_core ? " on one core" : "", rounds);
  // On one core the best peer is the one with least CPU time, else the fastest.
  double Run::*const measure = one_core ? &Run::cpu : &Run::wall;
  std::printf("| method | archive MB |");
  for (const auto& t : kTools) std::printf(" %s |", t.name);
  std::printf(
      " ours / 7z x, wall | ours / 7z x, CPU | ours / best peer, %s | load (1 min) |\n|---|---|",
      one_core ? "CPU" : "wall");
  for (std::size_t t = 0; t < kToolCount; ++t) std::printf("---|");
  std::printf("---|---|---|---|\n");
  for (const auto& row : rows) {
    std::printf("| %s | %.1f |", row.method.c_str(), row.archive_mb);
    for (const auto& runs : row.runs) std::printf(" %s |", cell(runs).c_str());
    if (row.runs[1].empty()) {
      std::printf(" — | — |");
    } else {
      std::printf(" %.2f | %.2f |",
                  median_of(row.runs[0], &Run::wall) / median_of(row.runs[1], &Run::wall),
                  median_of(row.runs[0], &Run::cpu) / median_of(row.runs[1], &Run::cpu));
    }
    std::size_t best = 0;
    for (std::size_t t = 1; t < kToolCount; ++t)
      if (!row.runs[t].empty() &&
          (best == 0 || median_of(row.runs[t], measure) < median_of(row.runs[best], measure)))
        best = t;
    if (best == 0)
      std::printf(" — |");
    else
      std::printf(" %.2f (%s) |",
                  median_of(row.runs[0], measure) / median_of(row.runs[best], measure),
                  kTools[best].name);
    const auto [lo, hi] = std::minmax_element(row.loads.begin(), row.loads.end());
    std::printf(" %.1f–%.1f |\n", *lo, *hi);
  }
  return 0;
}
