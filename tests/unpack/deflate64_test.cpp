#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/temp_dir.h"
#include "tools/unpack.h"
#include "tools/zip/archive.h"
#include "tools/zip/entry_reader.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

struct ArchiverCase {
  const char* label;
  const char* options;
  std::string content;
};

// Inputs chosen for the paths of the decoder: distances past 32 KiB (the two extra distance
// codes), runs longer than one plain Deflate match, stored blocks, streams larger than the
// reader's input buffer and output larger than the decoder's own.
TEST(Deflate64, DecodesArchivesMadeByTheArchiver) {
  const std::string noise = random_bytes(50'000, 31);
  const ArchiverCase cases[] = {
      {"short text", "", "hello, hello, hello world\n"},
      {"repeats 50 KB back", "", noise + noise + noise},
      {"long runs", "", std::string(300'000, 'a') + "b" + std::string(70'000, 'c')},
      {"incompressible", "", random_bytes(300'000, 32)},
      {"several megabytes", "",
       sample_text(1'500'000, 33) + random_bytes(600'000, 34) + sample_text(1'000'000, 35)},
      {"fastest level", "-mx=1", sample_text(400'000, 36) + noise},
      {"best level", "-mx=9", sample_text(400'000, 37) + noise + noise},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    tool_zip(dir / "p.zip", std::string("7z a -tzip -mm=Deflate64 ") + c.options + " {archive} .",
             {{"f.bin", c.content}});
    fs::create_directories(dir / "out");
    const auto r = tools::extract_zip(dir / "p.zip", dir / "out");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(read_file(dir / "out" / "f.bin") == c.content);
  }
}

// Output is decoded straight into the reader's buffer, and earlier output is kept only as far
// as matches reach back: reads of any size give the same bytes. The repeats lie 40 KB back,
// where only the two extra distance codes reach.
TEST(Deflate64, ReadsOfAnySizeGiveTheSameBytes) {
  const std::string noise = random_bytes(40'000, 51);
  const std::string content = sample_text(200'000, 52) + noise + noise + sample_text(50'000, 53) +
                              noise + std::string(100'000, 'z') + noise + noise.substr(0, 9'000);
  TempDir dir;
  tool_zip(dir / "p.zip", "7z a -tzip -mm=Deflate64 -mx=9 {archive} .", {{"f.bin", content}});
  const std::string archive = read_file(dir / "p.zip");
  zip::MemorySource source(
      std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
  auto entries = zip::read_directory(source);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  zip::EntryBuffers buffers;
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65535}, std::size_t{65536},
        std::size_t{65537}, std::size_t{200'000}, content.size()}) {
    auto reader = zip::EntryReader::open(source, entries->front(), buffers);
    ASSERT_TRUE(reader) << reader.error();
    std::vector<std::uint8_t> buffer(chunk);
    std::string got;
    for (;;) {
      auto n = reader->read(buffer);
      ASSERT_TRUE(n) << chunk << ": " << n.error();
      if (*n == 0) break;
      got.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    EXPECT_TRUE(got == content) << "reads of " << chunk << " bytes";
  }
}

// Writes a stream bit by bit, least significant bit first as the format reads it.
class BitWriter {
 public:
  void put(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void code(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) bit((value >> i) & 1);
  }
  void align() {
    while (used_ != 0) bit(0);
  }
  void byte(std::uint8_t b) { put(b, 8); }
  std::string bytes() const {
    std::string out = out_;
    if (used_ != 0) out += static_cast<char>(cur_);
    return out;
  }

  // The fixed code: literals and lengths, then five-bit distances.
  void fixed_symbol(unsigned sym) {
    if (sym < 144)
      code(0x30 + sym, 8);
    else if (sym < 256)
      code(0x190 + sym - 144, 9);
    else if (sym < 280)
      code(sym - 256, 7);
    else
      code(0xC0 + sym - 280, 8);
  }
  void fixed_distance(unsigned sym) { code(sym, 5); }

 private:
  void bit(unsigned b) {
    cur_ |= static_cast<std::uint8_t>(b << used_);
    if (++used_ == 8) {
      out_ += static_cast<char>(cur_);
      cur_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint8_t cur_ = 0;
  unsigned used_ = 0;
};

void stored_block(BitWriter& w, const std::string& data, bool last) {
  w.put(last ? 1 : 0, 1);
  w.put(0, 2);
  w.align();
  w.put(static_cast<std::uint32_t>(data.size()), 16);
  w.put(static_cast<std::uint32_t>(~data.size() & 0xFFFF), 16);
  for (const char c : data) w.byte(static_cast<std::uint8_t>(c));
}

struct StreamCase {
  const char* label;
  std::string stream;
  std::string content;  // what the entry holds (its size and CRC-32)
  const char* error;    // null when the entry must decode to `content`
};

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

std::vector<StreamCase> stream_cases() {
  std::vector<StreamCase> cases;
  {
    // Length code 285 carries 16 extra bits here: 3 + 65535 bytes in one match.
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    w.fixed_symbol('a');
    w.fixed_symbol(285);
    w.put(65535, 16);
    w.fixed_distance(0);
    w.fixed_symbol(256);
    cases.push_back({"longest match", w.bytes(), repeated('a', 1 + 65538), nullptr});
  }
  {
    // Distance 65536 (code 31 with all extra bits set) reaches the first byte of the window.
    const std::string window = random_bytes(65'536, 41);
    BitWriter w;
    stored_block(w, window.substr(0, 40'000), false);
    stored_block(w, window.substr(40'000), false);
    w.put(1, 1);
    w.put(1, 2);
    w.fixed_symbol(257 + 7);  // length 10
    w.fixed_distance(31);
    w.put(16383, 14);
    w.fixed_symbol(256);
    cases.push_back({"farthest distance", w.bytes(), window + window.substr(0, 10), nullptr});
  }
  {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    w.fixed_symbol('a');
    w.fixed_symbol(257);
    w.fixed_distance(1);  // distance 2, one byte written so far
    w.fixed_symbol(256);
    cases.push_back(
        {"distance before the start", w.bytes(), "aaaa", "Deflate64 distance too far back"});
  }
  {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    w.fixed_symbol('a');
    w.fixed_symbol(286);
    w.fixed_symbol(256);
    cases.push_back({"length symbol 286", w.bytes(), "aaaa", "invalid Deflate64 length code"});
  }
  {
    BitWriter w;
    w.put(1, 1);
    w.put(3, 2);
    cases.push_back({"reserved block type", w.bytes(), "x", "invalid Deflate64 block type"});
  }
  {
    BitWriter w;
    w.put(1, 1);
    w.put(0, 2);
    w.align();
    w.put(5, 16);
    w.put(5, 16);
    cases.push_back({"stored length and its complement differ", w.bytes(), "hello",
                     "invalid Deflate64 stored block length"});
  }
  {
    BitWriter w;
    stored_block(w, "hello world", true);
    std::string cut = w.bytes();
    cut.resize(cut.size() - 4);
    cases.push_back(
        {"stored data cut short", cut, "hello world", "unexpected end of Deflate64 data"});
  }
  {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (const char c : std::string("hello")) w.fixed_symbol(static_cast<unsigned char>(c));
    std::string cut = w.bytes();
    cut.resize(2);
    cases.push_back({"codes cut short", cut, "hello", "unexpected end of Deflate64 data"});
  }
  return cases;
}

// Each stream follows another Deflate64 entry of the same archive, whose decoder it reuses:
// nothing of the first entry (its output, its bits, its state) may reach into the next.
TEST(Deflate64, HandMadeStreams) {
  BitWriter opener;
  stored_block(opener, "open", true);
  const RawEntry first{"first.txt", 9, 0, crc_of("open"), 4, opener.bytes()};
  for (const auto& c : stream_cases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    RawEntry entry{"f.bin", 9, 0, crc_of(c.content), c.content.size(), c.stream};
    write_file(dir / "p.zip", assemble_zip({first, entry}));
    fs::create_directories(dir / "out");
    const auto r = tools::extract_zip(dir / "p.zip", dir / "out");
    EXPECT_EQ(read_file(dir / "out" / "first.txt"), "open");
    if (!c.error) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_TRUE(read_file(dir / "out" / "f.bin") == c.content);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace ostrel::test
