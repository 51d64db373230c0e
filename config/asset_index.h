#pragma once
// The perfect-hash index of the embedded tables. The build step chooses the seed and the
// displacements; a lookup hashes the path once and compares it with exactly one candidate.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ostrel::config {

struct PerfectIndex {
  std::uint64_t seed = 0;
  // One displacement per bucket; the bucket is picked by the high half of the path's hash.
  std::span<const std::uint32_t> displacements;
};

constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

constexpr std::uint64_t path_hash(std::string_view path, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix64(seed);
  for (char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return mix64(h);
}

constexpr std::size_t bucket_of(std::uint64_t hash, std::size_t buckets) {
  return static_cast<std::size_t>((hash >> 32) % buckets);
}

constexpr std::size_t slot_of(std::uint64_t hash, std::uint32_t displacement, std::size_t slots) {
  return static_cast<std::size_t>(mix64(hash ^ (displacement * 0x9e3779b97f4a7c15ULL)) % slots);
}

// The record of `path` in `records` (laid out in slot order), or nullptr. Allocates nothing.
template <class Record>
const Record* perfect_find(std::span<const Record> records, const PerfectIndex& index,
                           std::string_view path) noexcept {
  if (records.empty() || index.displacements.empty()) {
    return nullptr;
  }
  std::uint64_t h = path_hash(path, index.seed);
  std::uint32_t d = index.displacements[bucket_of(h, index.displacements.size())];
  const Record& candidate = records[slot_of(h, d, records.size())];
  return candidate.path == path ? &candidate : nullptr;
}

}  // namespace ostrel::config
