#pragma once
// Archives made at test time: by the archivers on this machine, and assembled byte by byte
// for methods and damage no archiver here produces.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, content

// Text-like bytes that compress, with some variety; the same for the same seed.
std::string sample_text(std::size_t size, unsigned seed);
// Bytes that do not compress.
std::string random_bytes(std::size_t size, unsigned seed);

// Runs a shell command; fails the test when it exits non-zero.
void run(const std::string& command);

// Python's zipfile: method one of "stored", "deflated", "bzip2", "lzma".
std::filesystem::path python_zip(const std::filesystem::path& archive, const std::string& method,
                                 const Files& files);
// Writes the files under a fresh folder and runs the command there; "{archive}" is replaced.
std::filesystem::path tool_zip(const std::filesystem::path& archive, const std::string& command,
                               const Files& files);

// One entry assembled by hand; `data` is what is stored, already compressed.
struct RawEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::string data;
};
RawEntry stored_entry(const std::string& name, const std::string& content);
RawEntry zstd_entry(const std::string& name, const std::string& content);
RawEntry xz_entry(const std::string& name, const std::string& content);
RawEntry deflate_entry(const std::string& name, const std::string& content);
// A bzip2 stream of `data` as the reference library packs it, blocks of level x 100,000 bytes.
std::string bzip2_compress(const std::string& data, int level);

struct Layout {
  bool zip64 = false;      // sizes and offsets through ZIP64 extras and end records
  std::uint16_t disk = 0;  // number of this disk in the end record
};
std::string assemble_zip(const std::vector<RawEntry>& entries, Layout layout = {});

std::uint32_t crc_of(const std::string& data);

}  // namespace ostrel::test
