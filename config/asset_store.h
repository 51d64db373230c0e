#pragma once
// The user interface compiled into the executable: every file of the built page as a brotli
// stream, the policy hashes of its scripts, and the per-page hash lists. The tables are read-only
// data of the program; the store only points at them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/asset_index.h"

namespace ostrel::config {

// One embedded file: its request path ("/index.html", "/assets/x.js") and its brotli stream.
struct AssetRecord {
  std::string_view path;
  std::span<const std::uint8_t> data;
};

enum class PolicyHashKind : std::uint8_t { script = 0, style = 1 };

// One policy source such as 'sha256-<base64 digest>', for script-src or style-src.
struct PolicyHash {
  PolicyHashKind kind = PolicyHashKind::script;
  std::string_view text;
};

struct PageHashes {
  std::string_view path;
  std::span<const PolicyHash> hashes;
};

// Records in the index's slot order; lookups match the whole path byte for byte.
struct AssetTable {
  std::span<const AssetRecord> records;
  PerfectIndex index;

  const AssetRecord* find(std::string_view path) const noexcept {
    return perfect_find(records, index, path);
  }
};

// Hash of every script, sorted by path compared letter by letter in upper case.
using ScriptHashList = std::span<const PolicyHash>;

// Hashes that apply to one page alone, keyed like the asset table.
struct PageHashMap {
  std::span<const PageHashes> pages;
  PerfectIndex index;

  const PageHashes* find(std::string_view path) const noexcept {
    return perfect_find(pages, index, path);
  }
};

// The four operations through which the running application reaches the embedded page.
// Every operation may be called from any number of threads at once.
class Assets {
 public:
  virtual ~Assets() = default;
  // Start-up hook; nothing to prepare.
  virtual void on_app_setup() = 0;
  // The file's bytes, decompressed anew on every call; nothing for an unknown path (exact,
  // case-sensitive match) or a stream that does not decompress.
  virtual std::optional<std::vector<std::uint8_t>> read_asset(std::string_view path) const = 0;
  // Every record once, in table order, with its stream as stored.
  virtual std::span<const AssetRecord> list_assets() const = 0;
  // Every script hash in list order, then the page's own hashes when the page is known.
  virtual std::vector<PolicyHash> page_policy_hashes(std::string_view page) const = 0;
};

class AssetStore final : public Assets {
 public:
  AssetStore(AssetTable table, ScriptHashList scripts, PageHashMap pages)
      : table_(table), scripts_(scripts), pages_(pages) {}

  void on_app_setup() override {}
  std::optional<std::vector<std::uint8_t>> read_asset(std::string_view path) const override;
  std::span<const AssetRecord> list_assets() const override { return table_.records; }
  std::vector<PolicyHash> page_policy_hashes(std::string_view page) const override;

  const AssetTable& table() const { return table_; }
  ScriptHashList script_hashes() const { return scripts_; }
  const PageHashMap& pages() const { return pages_; }

 private:
  AssetTable table_;
  ScriptHashList scripts_;
  PageHashMap pages_;
};

// Decompresses one whole brotli stream; nothing when it is not a complete valid stream.
std::optional<std::vector<std::uint8_t>> decompress_stream(std::span<const std::uint8_t> stream);

}  // namespace ostrel::config
