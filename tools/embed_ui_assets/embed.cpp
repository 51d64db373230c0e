#include "embed.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <thread>

#include "config/asset_index.h"

namespace ostrel::embed {
namespace fs = std::filesystem;

Result<std::vector<DistFile>> read_dist(const fs::path& dist) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) {
    return Err("the user-interface folder " + dist.string() +
               " is missing or not a folder; build the page first (npm run build in ui/)");
  }
  std::vector<DistFile> files;
  fs::recursive_directory_iterator it(dist, ec);
  if (ec) {
    return Err("cannot read the user-interface folder " + dist.string() + ": " + ec.message());
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      return Err("cannot read the user-interface folder " + dist.string() + ": " + ec.message());
    }
    if (!it->is_regular_file(ec)) {
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      return Err("cannot read " + it->path().string());
    }
    if (!in) {
      in.clear();
    }
    std::string path;
    for (const fs::path& part : it->path().lexically_relative(dist)) {
      path += '/';
      path += part.generic_string();
    }
    files.push_back({std::move(path), std::move(bytes)});
  }
  if (files.empty()) {
    return Err("the user-interface folder " + dist.string() + " holds no files");
  }
  std::sort(files.begin(), files.end(),
            [](const DistFile& a, const DistFile& b) { return a.path < b.path; });
  if (!std::binary_search(files.begin(), files.end(), DistFile{"/index.html", {}},
                          [](const DistFile& a, const DistFile& b) { return a.path < b.path; })) {
    return Err("the user-interface folder " + dist.string() + " has no index.html");
  }
  return files;
}

namespace {

// The encoder's hash tables for a 22-bit window are tens of megabytes; handing the same blocks
// to the next file on this thread spares the system zeroing fresh pages for every small file.
class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (Header* h : free_) std::free(h);
  }

  static void* allocate(void* opaque, std::size_t size) {
    auto& self = *static_cast<BlockCache*>(opaque);
    for (std::size_t i = 0; i < self.free_.size(); ++i) {
      if (self.free_[i]->size == size) {
        Header* h = self.free_[i];
        self.free_.erase(self.free_.begin() + static_cast<std::ptrdiff_t>(i));
        return h + 1;
      }
    }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (h == nullptr) return nullptr;
    h->size = size;
    return h + 1;
  }

  static void release(void* opaque, void* block) {
    if (block != nullptr) {
      static_cast<BlockCache*>(opaque)->free_.push_back(static_cast<Header*>(block) - 1);
    }
  }

 private:
  struct alignas(std::max_align_t) Header {
    std::size_t size;
  };
  std::vector<Header*> free_;
};

}  // namespace

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes) {
  thread_local BlockCache cache;
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> state(
      BrotliEncoderCreateInstance(&BlockCache::allocate, &BlockCache::release, &cache),
      &BrotliEncoderDestroyInstance);
  if (!state) throw std::bad_alloc();
  BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_QUALITY, 9);
  BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_LGWIN, 22);
  BrotliEncoderSetParameter(
      state.get(), BROTLI_PARAM_SIZE_HINT,
      static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 30)));
  std::vector<std::uint8_t> out;
  std::size_t avail_in = bytes.size();
  const std::uint8_t* next_in = bytes.data();
  std::uint8_t chunk[1 << 16];
  for (;;) {
    std::size_t avail_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    if (!BrotliEncoderCompressStream(state.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                     &avail_out, &next_out, nullptr)) {
      throw std::bad_alloc();  // the encoder fails only when it runs out of memory
    }
    out.insert(out.end(), chunk, next_out);
    if (BrotliEncoderIsFinished(state.get())) {
      return out;
    }
  }
}

std::string script_hash(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), n) + "'";
}

bool upper_path_less(std::string_view a, std::string_view b) {
  auto upper = [](char c) {
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return upper(x) < upper(y); });
}

Result<IndexPlan> build_index(const std::vector<std::string>& keys) {
  using config::bucket_of;
  using config::path_hash;
  using config::slot_of;
  IndexPlan plan;
  const std::size_t n = keys.size();
  if (n == 0) {
    return plan;
  }
  std::vector<std::string_view> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  if (auto dup = std::adjacent_find(sorted.begin(), sorted.end()); dup != sorted.end()) {
    return Err("the path " + std::string(*dup) + " occurs twice");
  }
  const std::size_t buckets = (n + 3) / 4;
  constexpr std::uint32_t max_displacement = 1u << 22;
  for (std::uint64_t seed = 1; seed < 64; ++seed) {
    std::vector<std::uint64_t> hashes(n);
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = path_hash(keys[i], seed);
      members[bucket_of(hashes[i], buckets)].push_back(i);
    }
    std::vector<std::size_t> by_size(buckets);
    for (std::size_t b = 0; b < buckets; ++b) by_size[b] = b;
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) {
      return members[a].size() > members[b].size();
    });
    std::vector<std::uint32_t> displacements(buckets, 0);
    std::vector<std::size_t> order(n, n);
    bool placed_all = true;
    std::vector<std::size_t> slots;
    for (std::size_t b : by_size) {
      if (members[b].empty()) break;
      bool placed = false;
      for (std::uint32_t d = 0; d < max_displacement && !placed; ++d) {
        slots.clear();
        placed = true;
        for (std::size_t i : members[b]) {
          std::size_t s = slot_of(hashes[i], d, n);
          if (order[s] != n || std::find(slots.begin(), slots.end(), s) != slots.end()) {
            placed = false;
            break;
          }
          slots.push_back(s);
        }
        if (placed) {
          displacements[b] = d;
          for (std::size_t k = 0; k < slots.size(); ++k) order[slots[k]] = members[b][k];
        }
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) {
      plan.seed = seed;
      plan.displacements = std::move(displacements);
      plan.order = std::move(order);
      return plan;
    }
  }
  return Err("no perfect hash found for the " + std::to_string(n) + " paths");
}

Result<EmbeddedTables> embed(std::vector<DistFile> files, unsigned threads) {
  EmbeddedTables tables;
  std::vector<std::vector<std::uint8_t>> streams(files.size());
  if (threads == 0) {
    threads = std::max(1u, std::thread::hardware_concurrency());
  }
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, files.size()));
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      streams[i] = compress(files[i].bytes);
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
  }

  std::vector<std::string> paths;
  std::vector<std::size_t> scripts;
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < files.size(); ++i) {
    paths.push_back(files[i].path);
    if (files[i].path.ends_with(".js")) scripts.push_back(i);
    if (files[i].path.ends_with(".html")) pages.push_back(files[i].path);
  }
  std::stable_sort(scripts.begin(), scripts.end(), [&](std::size_t a, std::size_t b) {
    return upper_path_less(files[a].path, files[b].path);
  });
  for (std::size_t i : scripts) tables.script_hashes.push_back(script_hash(files[i].bytes));

  Result<IndexPlan> record_index = build_index(paths);
  if (!record_index) return Err(record_index.error());
  Result<IndexPlan> page_index = build_index(pages);
  if (!page_index) return Err(page_index.error());
  for (std::size_t k : record_index->order) {
    tables.records.push_back({files[k].path, std::move(streams[k])});
  }
  for (std::size_t k : page_index->order) tables.pages.push_back(pages[k]);
  tables.record_index = std::move(*record_index);
  tables.page_index = std::move(*page_index);
  return tables;
}

namespace {

void append_literal(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      // Octal escapes take at most three digits, so the next character cannot join them.
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void append_numbers(std::string& out, std::span<const std::uint32_t> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += std::to_string(values[i]);
    out += i % 16 == 15 ? ",\n" : ",";
  }
}

}  // namespace

std::string emit_source(const EmbeddedTables& t, std::string_view function_name) {
  std::string out;
  out +=
      "// Generated by embed_ui_assets from the built user interface. Do not edit.\n"
      "#include <cstdint>\n#include <span>\n\n#include \"config/asset_store.h\"\n\n"
      "namespace {\n\nusing ostrel::config::PolicyHashKind;\n\n";
  std::size_t total = 0;
  for (const EmbeddedRecord& r : t.records) total += r.stream.size();
  out +=
      "constexpr std::uint8_t blob[" + std::to_string(std::max<std::size_t>(total, 1)) + "] = {\n";
  std::size_t column = 0;
  for (const EmbeddedRecord& r : t.records) {
    for (std::uint8_t b : r.stream) {
      out += std::to_string(b);
      out += ',';
      if (++column % 32 == 0) out += '\n';
    }
  }
  if (total == 0) out += "0";
  out += "};\n\n";

  out += "constexpr ostrel::config::AssetRecord records[] = {\n";
  std::size_t offset = 0;
  for (const EmbeddedRecord& r : t.records) {
    out += "    {";
    append_literal(out, r.path);
    out += ", std::span<const std::uint8_t>(blob + " + std::to_string(offset) + ", " +
           std::to_string(r.stream.size()) + ")},\n";
    offset += r.stream.size();
  }
  if (t.records.empty()) out += "    {\"\", {}},\n";
  out += "};\n\n";

  auto emit_index = [&](std::string_view name, const IndexPlan& plan) {
    out += "constexpr std::uint32_t " + std::string(name) + "[] = {\n";
    append_numbers(out, plan.displacements);
    if (plan.displacements.empty()) out += "0";
    out += "};\n\n";
  };
  emit_index("record_displacements", t.record_index);
  emit_index("page_displacements", t.page_index);

  out += "constexpr ostrel::config::PolicyHash script_hashes[] = {\n";
  for (const std::string& h : t.script_hashes) {
    out += "    {PolicyHashKind::script, ";
    append_literal(out, h);
    out += "},\n";
  }
  if (t.script_hashes.empty()) out += "    {PolicyHashKind::script, \"\"},\n";
  out += "};\n\n";

  out += "constexpr ostrel::config::PageHashes pages[] = {\n";
  for (const std::string& p : t.pages) {
    out += "    {";
    append_literal(out, p);
    out += ", {}},\n";
  }
  if (t.pages.empty()) out += "    {\"\", {}},\n";
  out += "};\n\n}  // namespace\n\nnamespace ostrel::config {\n\n";

  auto span_of = [](std::string_view array, std::size_t n) {
    return "std::span(" + std::string(array) + ").first(" + std::to_string(n) + ")";
  };
  out += "AssetStore " + std::string(function_name) + "() {\n";
  out += "  return AssetStore(\n";
  out += "      AssetTable{" + span_of("records", t.records.size()) + ", {" +
         std::to_string(t.record_index.seed) + "u, " +
         span_of("record_displacements", t.record_index.displacements.size()) + "}},\n";
  out += "      " + span_of("script_hashes", t.script_hashes.size()) + ",\n";
  out += "      PageHashMap{" + span_of("pages", t.pages.size()) + ", {" +
         std::to_string(t.page_index.seed) + "u, " +
         span_of("page_displacements", t.page_index.displacements.size()) + "}});\n";
  out += "}\n\n}  // namespace ostrel::config\n";
  return out;
}

TablesView::TablesView(const EmbeddedTables& tables) : tables_(tables) {
  for (const EmbeddedRecord& r : tables_.records) records_.push_back({r.path, r.stream});
  for (const std::string& h : tables_.script_hashes) {
    scripts_.push_back({config::PolicyHashKind::script, h});
  }
  for (const std::string& p : tables_.pages) pages_.push_back({p, {}});
}

config::AssetStore TablesView::store() const {
  return config::AssetStore(
      config::AssetTable{records_, {tables_.record_index.seed, tables_.record_index.displacements}},
      scripts_,
      config::PageHashMap{pages_, {tables_.page_index.seed, tables_.page_index.displacements}});
}

}  // namespace ostrel::embed
