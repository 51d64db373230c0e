#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "fixtures.h"
#include "support/temp_dir.h"
#include "tools/unpack.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

// The reference library packs (fixtures) and, where a test needs it, unpacks.

// What the reference library writes before it stops, and whether it reached the stream's end.
std::pair<std::string, bool> bzip2_reference(const std::string& stream) {
  bz_stream s{};
  BZ2_bzDecompressInit(&s, 0, 0);
  std::string out(4 << 20, '\0');
  s.next_in = const_cast<char*>(stream.data());
  s.avail_in = static_cast<unsigned>(stream.size());
  s.next_out = out.data();
  s.avail_out = static_cast<unsigned>(out.size());
  const int r = BZ2_bzDecompress(&s);
  out.resize(out.size() - s.avail_out);
  BZ2_bzDecompressEnd(&s);
  return {out, r == BZ_STREAM_END};
}

RawEntry bzip2_entry(const std::string& content, const std::string& stream) {
  return RawEntry{"f.bin", 12, 0, crc_of(content), content.size(), stream};
}

std::string unpack_one(const RawEntry& entry, std::string* error = nullptr) {
  TempDir dir;
  write_file(dir / "p.zip", assemble_zip({stored_entry("first.txt", "open"), entry}));
  fs::create_directories(dir / "out");
  const auto r = tools::extract_zip(dir / "p.zip", dir / "out");
  EXPECT_EQ(read_file(dir / "out" / "first.txt"), "open");
  if (error) {
    *error = r.ok() ? "" : r.error();
  } else {
    EXPECT_TRUE(r.ok()) << r.error();
  }
  return read_file(dir / "out" / "f.bin");
}

struct Sample {
  const char* label;
  std::string content;
  int level = 9;
};

// Content for the decoder's paths: several blocks, runs that the first stage codes as four
// bytes and a count (also at a block's end), all 256 byte values, large move-to-front indices.
std::vector<Sample> samples() {
  std::string all_bytes;
  for (int i = 0; i < 256 * 40; ++i) all_bytes += static_cast<char>((i * 7) % 256);
  std::string runs;
  for (int n = 1; n < 600; n += 7) runs += std::string(n, static_cast<char>('a' + n % 26));
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"text", sample_text(50'000, 51)},
      {"noise", random_bytes(200'000, 52)},
      {"runs of every length", runs},
      {"one long run", std::string(1'000'000, 'z')},
      {"every byte value", all_bytes},
      {"several blocks", sample_text(700'000, 53) + random_bytes(300'000, 54), 1},
      {"several large blocks", sample_text(1'500'000, 55) + random_bytes(500'000, 56)},
      {"block ends in a run", sample_text(99'996, 57) + std::string(300, 'r'), 1},
  };
}

TEST(Bzip2, DecodesStreamsOfTheReferenceLibrary) {
  for (const auto& s : samples()) {
    SCOPED_TRACE(s.label);
    EXPECT_TRUE(unpack_one(bzip2_entry(s.content, bzip2_compress(s.content, s.level))) ==
                s.content);
  }
}

// The CRC that the format stores: most significant bit first, inverted.
std::uint32_t stream_crc(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char c : data) {
    crc ^= std::uint32_t{c} << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

void put_bits(std::string& s, std::size_t at_bit, std::uint64_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t bit = at_bit + i;
    const auto mask = static_cast<char>(0x80 >> (bit % 8));
    if ((value >> (count - 1 - i)) & 1)
      s[bit / 8] |= mask;
    else
      s[bit / 8] &= static_cast<char>(~mask);
  }
}

std::uint64_t get_bits(const std::string& s, std::size_t at_bit, unsigned count) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t bit = at_bit + i;
    v = (v << 1) | ((static_cast<unsigned char>(s[bit / 8]) >> (7 - bit % 8)) & 1);
  }
  return v;
}

// Where the combined CRC of a stream sits: after the end mark, before up to 7 bits of padding.
std::size_t combined_crc_bit(const std::string& stream) {
  for (std::size_t pad = 0; pad < 8; ++pad) {
    const std::size_t at = stream.size() * 8 - pad - 32;
    if (get_bits(stream, at - 48, 48) == 0x177245385090) return at;
  }
  ADD_FAILURE() << "no end mark";
  return 0;
}

// A one-block stream with its CRCs set for `content`.
std::string with_crc(std::string stream, const std::string& content) {
  const std::uint32_t crc = stream_crc(content);
  put_bits(stream, 10 * 8, crc, 32);
  put_bits(stream, combined_crc_bit(stream), crc, 32);
  return stream;
}

// Old encoders flipped bits in some blocks and marked them; no current one does. Mark a
// block, let the reference library undo what it takes for flips, then give the stream CRCs
// that match: both decoders must agree on every byte.
TEST(Bzip2, UndoesRandomisedBlocks) {
  const std::string content =
      sample_text(30'000, 61) + std::string(40, 'q') + random_bytes(900, 62);
  std::string stream = bzip2_compress(content, 1);
  stream[14] = static_cast<char>(stream[14] | 0x80);
  const std::string flipped = bzip2_reference(stream).first;
  ASSERT_EQ(flipped.size(), content.size());
  ASSERT_NE(flipped, content);
  stream = with_crc(stream, flipped);
  ASSERT_TRUE(bzip2_reference(stream).second);

  EXPECT_TRUE(unpack_one(bzip2_entry(flipped, stream)) == flipped);
}

struct DamageCase {
  const char* label;
  std::function<void(std::string& stream)> damage;
  const char* error;  // null: every byte of the entry is there, so it unpacks
};

TEST(Bzip2, RejectsDamagedStreams) {
  const std::string content = sample_text(40'000, 71);
  const std::string good = bzip2_compress(content, 1);
  const DamageCase cases[] = {
      {"not a bzip2 stream", [](auto& s) { s[0] = 'X'; }, "bzip2 stream has a bad signature"},
      {"block size 0", [](auto& s) { s[3] = '0'; }, "bzip2 stream has a bad signature"},
      {"block mark altered", [](auto& s) { s[5] ^= 0x10; }, "bzip2 data is corrupt"},
      {"block CRC altered", [](auto& s) { s[12] ^= 0x01; }, "bzip2 data is corrupt"},
      {"stream CRC altered",
       [](auto& s) {
         put_bits(s, combined_crc_bit(s), get_bits(s, combined_crc_bit(s), 32) ^ 1, 32);
       },
       "bzip2 data is corrupt"},
      {"start pointer past the block", [](auto& s) { put_bits(s, 14 * 8 + 1, 0xFFFFFF, 24); },
       "bzip2 data is corrupt"},
      {"no symbols in use", [](auto& s) { put_bits(s, 14 * 8 + 25, 0, 16); },
       "bzip2 data is corrupt"},
      {"cut in the tables", [](auto& s) { s.resize(40); }, "unexpected end of compressed data"},
      {"cut in the data", [](auto& s) { s.resize(s.size() / 2); },
       "unexpected end of compressed data"},
      {"cut before the end mark", [](auto& s) { s.resize(s.size() - 8); }, nullptr},
      {"empty", [](auto& s) { s.clear(); }, "unexpected end of compressed data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string stream = good;
    c.damage(stream);
    // The reference library must refuse it too.
    EXPECT_FALSE(bzip2_reference(stream).second);
    std::string error;
    const std::string written = unpack_one(bzip2_entry(content, stream), &error);
    EXPECT_EQ(error, c.error ? c.error : "");
    if (!c.error) {
      EXPECT_TRUE(written == content);
    }
  }
}

}  // namespace
}  // namespace ostrel::test
