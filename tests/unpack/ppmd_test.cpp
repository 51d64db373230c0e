#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "fixtures.h"
#include "support/temp_dir.h"
#include "tools/unpack.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// The stored bytes of an archive's first entry: the PPMd parameter word, then the coded stream.
std::string first_entry_data(const fs::path& archive) {
  const std::string bytes = read_file(archive);
  const auto cd = bytes.find(std::string("PK\x01\x02", 4));
  EXPECT_NE(cd, std::string::npos);
  const std::uint32_t packed = le(bytes, cd + 20, 4);
  const std::uint32_t local = le(bytes, cd + 42, 4);
  const std::size_t data = local + 30 + le(bytes, local + 26, 2) + le(bytes, local + 28, 2);
  return bytes.substr(data, packed);
}

unsigned restoration_method(const std::string& data) { return le(data, 0, 2) >> 12; }

struct PpmdCase {
  const char* label;
  const char* options;  // model order, memory and level given to the archiver
  Files files;
  std::optional<unsigned> restoration{};  // checked so the case keeps running the path it names
};

std::string big_input(unsigned seed) {
  return sample_text(1'500'000, seed) + random_bytes(400'000, seed + 1) +
         sample_text(800'000, seed + 2);
}

// Archives made by 7z with method PPMd; every entry must come back byte for byte. The large
// inputs fill a 1-2 MB model several times over, so the model restarts (method 0) or is cut
// back (method 1, which the archiver picks at its highest level).
TEST(Ppmd, DecodesArchivesMadeByTheArchiver) {
  const PpmdCase cases[] = {
      {"short text", "", {{"t.txt", "hello, hello, hello world\n"}}},
      {"single byte", "", {{"one", "x"}}},
      {"random bytes", "", {{"noise.bin", random_bytes(100'000, 4)}}},
      {"text and noise", "", {{"mixed.bin", sample_text(60'000, 5) + random_bytes(20'000, 6)}}},
      {"low order", "-mo=2", {{"low.txt", sample_text(50'000, 7)}}},
      {"high order", "-mo=16", {{"high.txt", sample_text(50'000, 8)}}},
      // Rare symbols left by the noise fall out on rescaling; some contexts drop to one symbol.
      {"noise then text", "-mo=2", {{"x.bin", random_bytes(5000, 3) + sample_text(20'000, 2)}}},
      {"long runs", "", {{"runs.bin", std::string(70'000, 'a') + std::string(1000, 'b')}}},
      {"restart when memory fills", "-mo=8 -mmem=1m", {{"big.bin", big_input(9)}}, 0},
      // The next entry reuses the model's memory, which the first one has filled.
      {"an entry after a full model",
       "-mo=8 -mmem=1m",
       {{"big.bin", big_input(18)}, {"next.txt", sample_text(40'000, 19)}},
       0},
      {"cut-off when memory fills", "-mx=9 -mmem=1m", {{"big.bin", big_input(12)}}, 1},
      {"cut-off at order 16", "-mx=9 -mo=16 -mmem=2m", {{"big.bin", big_input(15)}}, 1},
      {"several entries",
       "-mo=4",
       {{"a.txt", sample_text(3000, 1)},
        {"b.bin", random_bytes(3000, 2)},
        {"c/d.txt", ""},
        {"e.txt", sample_text(9000, 3)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    tool_zip(dir / "p.zip", std::string("7z a -tzip -mm=PPMd ") + c.options + " {archive} .",
             c.files);
    if (c.restoration) {
      EXPECT_EQ(restoration_method(first_entry_data(dir / "p.zip")), *c.restoration);
    }
    fs::create_directories(dir / "out");
    const auto r = tools::extract_zip(dir / "p.zip", dir / "out");
    if (!r.ok()) {
      ADD_FAILURE() << r.error();
      continue;
    }
    for (const auto& [name, content] : c.files)
      EXPECT_TRUE(read_file(dir / "out" / name) == content) << name;
  }
}

struct PpmdDamage {
  const char* label;
  std::function<void(std::string& data)> damage;
  std::vector<std::string> errors;  // any of these; none means the entry must decode
  bool nothing_decoded = false;
};

void set_word(std::string& data, std::uint32_t word) {
  data[0] = static_cast<char>(word & 0xFF);
  data[1] = static_cast<char>(word >> 8);
}

// A plain entry, then a PPMd entry whose parameter word or stream is altered: the error names
// the fault, the plain entry stays, and the PPMd entry's file holds no more than the reader
// wrote before the fault.
TEST(Ppmd, RejectsBadParametersAndDamagedStreams) {
  const std::string text = sample_text(20'000, 21);
  const std::string ends = "PPMd data ends before the entry's size";
  const PpmdDamage cases[] = {
      // The model's memory is only taken as it grows, so the largest size costs nothing here.
      {"largest model memory", [](auto& d) { set_word(d, le(d, 0, 2) | 0x0FF0); }, {}},
      {"order below 2",
       [](auto& d) { set_word(d, le(d, 0, 2) & ~0x000Fu); },
       {"invalid PPMd header: model order below 2"},
       true},
      {"unknown restoration method",
       [](auto& d) { set_word(d, (le(d, 0, 2) & 0x0FFF) | 0x3000); },
       {"invalid PPMd header: unknown model restoration method"},
       true},
      {"freeze restoration method",
       [](auto& d) { set_word(d, (le(d, 0, 2) & 0x0FFF) | 0x2000); },
       {"unsupported PPMd model restoration method (freeze)"},
       true},
      {"parameter word cut short", [](auto& d) { d.resize(1); }, {ends}, true},
      {"stream cut short", [](auto& d) { d.resize(d.size() / 2); }, {ends}},
      {"bytes changed mid-stream",
       [](auto& d) {
         for (std::size_t i = d.size() / 3; i < d.size() / 3 + 16; ++i) d[i] ^= 0x5A;
       },
       {"Invalid checksum", "PPMd data is corrupt", ends}},
      {"stream of 0xFF",
       [](auto& d) { std::fill(d.begin() + 2, d.end(), '\xFF'); },
       {"Invalid checksum", "PPMd data is corrupt", ends}},
  };

  TempDir src;
  tool_zip(src / "p.zip", "7z a -tzip -mm=PPMd {archive} .", {{"p.txt", text}});
  const std::string stream = first_entry_data(src / "p.zip");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string data = stream;
    c.damage(data);
    RawEntry ppmd{"p.txt", 98, 0, crc_of(text), text.size(), data};
    write_file(dir / "p.zip", assemble_zip({stored_entry("first.txt", "open"), ppmd}));
    fs::create_directories(dir / "out");

    const auto r = tools::extract_zip(dir / "p.zip", dir / "out");
    EXPECT_EQ(read_file(dir / "out" / "first.txt"), "open");
    if (c.errors.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
      EXPECT_TRUE(read_file(dir / "out" / "p.txt") == text);
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), r.error()), c.errors.end()) << r.error();
    const std::string written = read_file(dir / "out" / "p.txt");
    EXPECT_LE(written.size(), text.size());
    if (c.nothing_decoded) {
      EXPECT_EQ(written, "");
    }
  }
}

}  // namespace
}  // namespace ostrel::test
