// The build step: reading the distribution folder, streams, script hashes, the index, the tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/asset_store.h"
#include "embed.h"
#include "support/temp_dir.h"
#include "test_util.h"

namespace ostrel::embed {
namespace {

using test::TempDir;
using test::write_file;

// The window size a brotli stream header declares (RFC 7932, section 9.1).
int declared_window_bits(const std::vector<std::uint8_t>& stream) {
  // The header is read from the lowest bits up. A first byte of 0x0b has bit 0 set and n = 5, so
  // it declares 17 + 5 = 22, the size the compression test asks for. An empty stream has no
  // header, and at() throws instead of reading past the end.
  unsigned b = stream.at(0);
  if ((b & 1) == 0) return 16;
  unsigned n = (b >> 1) & 7;
  if (n != 0) return 17 + static_cast<int>(n);
  unsigned m = (b >> 4) & 7;
  return m == 0 ? 17 : 8 + static_cast<int>(m);
}

// Only EXPECT_ checks can stand here: the ASSERT_ macros return without a value, which does not
// compile in a function that returns the tables.
EmbeddedTables embed_folder(const std::filesystem::path& dist) {
  auto files = read_dist(dist);
  EXPECT_TRUE(files.ok()) << (files.ok() ? "" : files.error());
  auto tables = embed(std::move(*files), 3);
  EXPECT_TRUE(tables.ok());
  return std::move(*tables);
}

// Every folder trips a different condition: one never created, a plain file, a folder without
// files, and a folder with a script but no page. The script in no_page keeps that case from ending
// at "holds no files".
TEST(ReadDist, RefusesFoldersThatCannotBecomeThePage) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "empty");
  std::filesystem::create_directories(tmp / "no_page/assets");
  write_file(tmp / "no_page/assets/a.js", "1");
  write_file(tmp / "a_file", "x");
  struct Case {
    std::string folder;
    std::string message_part;
  } cases[] = {
      {"missing", "is missing or not a folder"},
      {"a_file", "is missing or not a folder"},
      {"empty", "holds no files"},
      {"no_page", "has no index.html"},
  };
  for (const Case& c : cases) {
    auto files = read_dist(tmp / c.folder);
    ASSERT_FALSE(files.ok()) << c.folder;
    EXPECT_NE(files.error().find(c.message_part), std::string::npos) << files.error();
    // The message must also carry the path as it was passed in, so that whoever runs the build can
    // tell which folder was meant.
    EXPECT_NE(files.error().find((tmp / c.folder).string()), std::string::npos) << files.error();
  }
}

TEST(ReadDist, PathsAreSlashSeparatedFromTheFolderAtAnyDepth) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "assets/deep/er");
  write_file(tmp / "index.html", "<p>");
  write_file(tmp / "assets/deep/er/x.js", "1");
  auto files = read_dist(tmp.path());
  ASSERT_TRUE(files.ok());
  std::vector<std::string> paths;
  for (const DistFile& f : *files) paths.push_back(f.path);
  // The list is compared without sorting it first, so the order in which read_dist returns the
  // files is pinned as well.
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/deep/er/x.js", "/index.html"}));
}

TEST(Compress, EveryStreamDeclaresA22BitWindowAndDecompressesToItsFile) {
  std::string repetitive(100000, 'a');
  std::string noise;
  // The product wraps modulo 2^32 and its top byte is kept, which gives scattered bytes that are
  // the same on every run: i = 1 gives 0x9e and i = 2 gives 0x3c.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
  // The empty input belongs here because a file of no bytes still needs a stream with a valid
  // header that decodes back to nothing.
  for (const std::string& input : {std::string(), std::string("x"), repetitive, noise}) {
    std::vector<std::uint8_t> bytes(input.begin(), input.end());
    std::vector<std::uint8_t> stream = compress(bytes);
    EXPECT_EQ(declared_window_bits(stream), 22) << input.size();
    auto back = config::decompress_stream(stream);
    ASSERT_TRUE(back.has_value()) << input.size();
    EXPECT_EQ(*back, bytes);
  }
}

TEST(Compress, BrokenOrTruncatedStreamsGiveNothing) {
  std::string text(5000, 'q');
  std::vector<std::uint8_t> stream =
      compress({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  // A stream one byte short is unfinished, and a complete stream followed by one more byte is
  // refused too. A decoder that stopped at the end of the stream without looking at what remains
  // would fail the second case.
  std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 1);
  std::vector<std::uint8_t> trailing = stream;
  trailing.push_back(0);
  std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
  for (const auto& bad : {truncated, trailing, garbage, std::vector<std::uint8_t>{}}) {
    EXPECT_FALSE(config::decompress_stream(bad).has_value());
  }
}

TEST(ScriptHash, IsTheQuotedBase64Sha256) {
  struct Case {
    std::string input;
    std::string hash;
  } cases[] = {
      {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(script_hash(bytes), c.hash);
    // The length is fixed whatever the input: 32 digest bytes make 11 base64 groups of 4
    // characters, 44 in all, and the "sha256-" prefix adds 7 and the two quotes 2, which gives 53.
    EXPECT_EQ(script_hash(bytes).size(), 53u);
  }
}

TEST(ScriptHashList, SortsByUpperCasedPath) {
  struct Case {
    std::string a, b;
    bool less;
  } cases[] = {
      {"/assets/apple.js", "/assets/Zeta.js", true},  // case folded, unlike byte order
      {"/assets/Zeta.js", "/assets/_x.js", true},     // "_" after the letters
      {"/assets/_x.js", "/assets/apple.js", false},   // byte order would say the opposite
      {"/assets/abc.js", "/assets/ABC.js", false},    // equal when folded
      {"/assets/a.js", "/assets/a-b.js", false},      // "." after "-"
  };
  // The direction of the folding matters for "_", whose code 95 lies between "Z" (90) and "a"
  // (97): folding to upper case puts it after the letters, folding to lower case would put it
  // before them. Equal folded paths must give false, as std::sort requires of a comparison.
  for (const Case& c : cases) {
    EXPECT_EQ(upper_path_less(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

TEST(EmbeddedTables, OneHashPerScriptInFoldedPathOrderAndOneEntryPerPage) {
  EmbeddedTables t = embed_folder(FIXTURE_DIST);
  std::vector<std::string> scripts;
  for (const char* p : {"/assets/apple-3.js", "/assets/index-Ab_c-123.js", "/assets/Zeta-7.js",
                        "/assets/_shared-q1.js"}) {
    // The expected values come from script_hash itself, so this checks which files are hashed and
    // in what order; the hash format has its own test with fixed values.
    scripts.push_back(script_hash(test::file_bytes(std::string(FIXTURE_DIST) + p)));
  }
  EXPECT_EQ(t.script_hashes, scripts);
  std::vector<std::string> pages = t.pages;
  // Sorting a copy leaves the order of the page table open; only its contents are checked.
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, (std::vector<std::string>{"/about/index.html", "/index.html"}));
}

TEST(EmbeddedTables, StoreFindsEveryPathExactlyAndNothingElse) {
  EmbeddedTables t = embed_folder(FIXTURE_DIST);
  TablesView view(t);
  config::AssetStore store = view.store();
  for (const EmbeddedRecord& r : t.records) {
    const config::AssetRecord* found = store.table().find(r.path);
    ASSERT_NE(found, nullptr) << r.path;
    EXPECT_EQ(found->path, r.path);
  }
  // A perfect hash sends an unknown key to some slot as well, so a miss has to be settled by
  // comparing the whole path. The list varies case, the leading and trailing slash, the length,
  // and a folder name without a file.
  for (const char* miss : {"index.html", "/INDEX.HTML", "/Index.html", "/index.htm", "/index.html/",
                           "", "/", "/assets", "/assets/zeta-7.js", "/assets/index-Ab_c-123.JS"}) {
    EXPECT_EQ(store.table().find(miss), nullptr) << miss;
  }
}

TEST(BuildIndex, PlacesLargeKeySetsWithOneCandidatePerKey) {
  for (std::size_t n : {1u, 2u, 3u, 17u, 5000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/icon-" + std::to_string(i) + ".js");
    auto plan = build_index(keys);
    ASSERT_TRUE(plan.ok()) << n;
    ASSERT_EQ(plan->order.size(), n);
    std::vector<config::AssetRecord> records;
    // The plan does not hold the records; order[i] is the position in keys of the key that belongs
    // in slot i. Records laid out in any other order would not match the seed and displacements
    // used for the lookup.
    for (std::size_t k : plan->order) records.push_back({keys[k], {}});
    config::PerfectIndex index{plan->seed, plan->displacements};
    for (const std::string& key : keys) {
      const config::AssetRecord* r = config::perfect_find<config::AssetRecord>(records, index, key);
      ASSERT_NE(r, nullptr) << key;
      EXPECT_EQ(r->path, key);
    }
  }
}

// Equal keys hash alike under every seed, so no plan can give them separate slots. The builder has
// to report this rather than go on trying seeds.
TEST(BuildIndex, RefusesEqualKeys) { EXPECT_FALSE(build_index({"/a", "/b", "/a"}).ok()); }

TEST(EmbedTool, StopsWithAClearMessageWhenTheFolderIsMissing) {
  TempDir tmp;
  // The single quotes keep a path with spaces in one shell argument. The redirection is needed
  // because popen captures standard output only, and the message may go to standard error.
  std::string command = std::string(EMBED_UI_ASSETS_TOOL) + " '" + (tmp / "dist").string() + "' '" +
                        (tmp / "out.cpp").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose waits for the tool to finish and returns its wait status, which is zero only for a
  // normal exit with code 0.
  int status = pclose(pipe);
  EXPECT_NE(status, 0);
  EXPECT_NE(output.find("embed_ui_assets: the user-interface folder"), std::string::npos) << output;
  EXPECT_NE(output.find("is missing"), std::string::npos) << output;
  // A failed run must leave no output file behind, or a later build step could compile it as if it
  // were complete.
  EXPECT_FALSE(std::filesystem::exists(tmp / "out.cpp"));
}

TEST(EmbedTool, WritesSourceForAFolder) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "dist/assets");
  write_file(tmp / "dist/index.html", "<p>hi</p>");
  write_file(tmp / "dist/assets/a.js", "1");
  // The third argument names the generated function, which is why the source is searched for
  // "AssetStore my_assets()" below.
  std::string command = std::string(EMBED_UI_ASSETS_TOOL) + " '" + (tmp / "dist").string() + "' '" +
                        (tmp / "out.cpp").string() + "' my_assets";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string source = test::read_file(tmp / "out.cpp");
  EXPECT_NE(source.find("AssetStore my_assets()"), std::string::npos);
  EXPECT_NE(source.find("\"/assets/a.js\""), std::string::npos);
  // The script written above holds the single byte '1', so its hash can be worked out here without
  // reading the file again.
  EXPECT_NE(source.find(script_hash(std::vector<std::uint8_t>{'1'})), std::string::npos);
}

}  // namespace
}  // namespace ostrel::embed
