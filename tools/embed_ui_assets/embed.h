#pragma once
// The build step that turns the page's distribution folder into the embedded tables: every file
// as its own brotli stream, a policy hash per script, an entry per page, and the perfect-hash
// indexes, written out as C++ source.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/asset_store.h"

namespace ostrel::embed {

struct DistFile {
  std::string path;  // "/" + path relative to the folder, "/" between components
  std::vector<std::uint8_t> bytes;
};

// Every regular file under `dist`, at any depth, sorted by path. Errors name the folder or file.
Result<std::vector<DistFile>> read_dist(const std::filesystem::path& dist);

// One complete brotli stream: quality 9, 22-bit window, no shared dictionary.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes);

// "'sha256-<base64 of the SHA-256 digest>'".
std::string script_hash(std::span<const std::uint8_t> bytes);

// Path order of the script hash list: byte order after upper-casing ASCII letters.
bool upper_path_less(std::string_view a, std::string_view b);

struct IndexPlan {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> displacements;
  std::vector<std::size_t> order;  // order[slot] = index of the key placed in that slot
};

// A minimal perfect hash over distinct keys, for config::perfect_find.
Result<IndexPlan> build_index(const std::vector<std::string>& keys);

struct EmbeddedRecord {
  std::string path;
  std::vector<std::uint8_t> stream;
};

struct EmbeddedTables {
  std::vector<EmbeddedRecord> records;  // slot order
  IndexPlan record_index;
  std::vector<std::string> script_hashes;  // sorted by upper_path_less of their scripts
  std::vector<std::string> pages;          // slot order; every page's own list is empty
  IndexPlan page_index;
};

// Compresses on up to `threads` threads (0: one per processor).
Result<EmbeddedTables> embed(std::vector<DistFile> files, unsigned threads = 0);

// C++ source defining `AssetStore ostrel::config::<function_name>()` over the tables.
std::string emit_source(const EmbeddedTables& tables, std::string_view function_name);

// The tables as an AssetStore without going through generated source (tests, benchmarks).
// The view points into `tables`, which must outlive it.
class TablesView {
 public:
  explicit TablesView(const EmbeddedTables& tables);
  TablesView(const TablesView&) = delete;
  TablesView& operator=(const TablesView&) = delete;
  config::AssetStore store() const;

 private:
  const EmbeddedTables& tables_;
  std::vector<config::AssetRecord> records_;
  std::vector<config::PolicyHash> scripts_;
  std::vector<config::PageHashes> pages_;
};

}  // namespace ostrel::embed
