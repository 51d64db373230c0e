/*
 * Builds the test inputs: repeatable text and noise, and zip archives made in two ways. Archives
 * from Python or a command-line tool go through a recipe, a text that identifies the maker and its
 * files, which by_build_machine gets together with a callback that runs the real tool. Archives
 * made by hand start as entries from the encoders, which pair compressed data with the CRC and
 * size of the original content; assemble_zip then lays them out byte by byte. It checks nothing,
 * so a test can alter an entry in between to get a damaged archive.
 */
#include "fixtures.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <random>

#include "support/recorded_runs.h"
#include "support/temp_dir.h"

namespace ostrel::test {

namespace fs = std::filesystem;

// The standard fixes what mt19937 yields for a seed, so the plain modulo picks the same words with
// every library. The last word is cut to reach the exact size.
std::string sample_text(std::size_t size, unsigned seed) {
  static const char* words[] = {"layer ", "comp ",   "render ", "mask ",       "keyframe ", "ease ",
                                "null ",  "track\n", "0.25 ",   "expression ", "{",         "}\n"};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) out += words[rng() % 12];
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

// A failed ASSERT_EQ returns from this function only; the caller carries on.
void run(const std::string& command) {
  const int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

namespace {

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give valid indexes: 0xE1 becomes digits[14] and
  // digits[1], "e1".
  for (const unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Low byte first whatever the host's byte order, and bits above the 16th are dropped: 0x031E is
// written as 1E 03.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
void put64(std::string& s, std::uint64_t v) {
  put32(s, static_cast<std::uint32_t>(v));
  put32(s, static_cast<std::uint32_t>(v >> 32));
}

void make_python_zip(const fs::path& archive, const std::string& method, const Files& files) {
  std::string script = "import zipfile, sys\n";
  script += "z = zipfile.ZipFile(sys.argv[1], 'w')\n";
  const std::string type = method == "stored"     ? "ZIP_STORED"
                           : method == "deflated" ? "ZIP_DEFLATED"
                           : method == "bzip2"    ? "ZIP_BZIP2"
                                                  : "ZIP_LZMA";
  for (const auto& [name, content] : files) {
    // Hex keeps quotes, line breaks and bytes outside ASCII from upsetting the script's literals.
    // The name must be valid UTF-8, or the decode raises an error.
    script += "i = zipfile.ZipInfo(bytes.fromhex('" + hex(name) + "').decode('utf-8'))\n";
    // Set on each entry, because a new ZipInfo means "stored" and writestr follows it.
    script += "i.compress_type = zipfile." + type + "\n";
    script += "z.writestr(i, bytes.fromhex('" + hex(content) + "'))\n";
  }
  script += "z.close()\n";
  const fs::path script_path = archive.string() + ".py";
  write_file(script_path, script);
  run("python3 " + quoted(script_path) + " " + quoted(archive));
}

void make_tool_zip(const fs::path& archive, const std::string& command, const Files& files) {
  const fs::path folder = archive.string() + ".src";
  fs::create_directories(folder);
  for (const auto& [name, content] : files) {
    // For "sub/" the parent path is the folder "sub" itself, so this line alone makes folder
    // entries.
    fs::create_directories((folder / name).parent_path());
    if (!name.empty() && name.back() != '/') write_file(folder / name, content);
  }
  std::string cmd = command;
  // The search restarts from the beginning after each replacement, so the archive's path must not
  // itself contain the placeholder.
  for (auto at = cmd.find("{archive}"); at != std::string::npos; at = cmd.find("{archive}"))
    cmd.replace(at, 9, quoted(archive));
  // The command runs inside the source folder, so a relative archive path would be resolved there.
  run("cd " + quoted(folder) + " && " + cmd + " >/dev/null");
}

// What an archiver makes of `files`, as a recipe (support/recorded_runs.h).
std::string archive_recipe(const std::string& maker, const Files& files) {
  // The length prefixes keep names and contents from running together: an empty "empty.txt" adds
  // "9:empty.txt0:".
  std::string recipe = "archive " + maker;
  for (const auto& [name, content] : files) {
    recipe += "\n" + std::to_string(name.size()) + ":" + name + std::to_string(content.size()) +
              ":" + content;
  }
  return recipe;
}

}  // namespace

fs::path python_zip(const fs::path& archive, const std::string& method, const Files& files) {
  by_build_machine(archive_recipe("python " + method, files), {archive},
                   [&] { make_python_zip(archive, method, files); });
  return archive;
}

fs::path tool_zip(const fs::path& archive, const std::string& command, const Files& files) {
  // The recipe takes the command with its placeholder still unfilled, so it does not depend on the
  // temporary folder.
  by_build_machine(archive_recipe(command, files), {archive},
                   [&] { make_tool_zip(archive, command, files); });
  return archive;
}

std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

RawEntry stored_entry(const std::string& name, const std::string& content) {
  return RawEntry{name, 0, 0, crc_of(content), content.size(), content};
}

RawEntry zstd_entry(const std::string& name, const std::string& content) {
  std::string out(ZSTD_compressBound(content.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return RawEntry{name, 93, 0, crc_of(content), content.size(), out};
}

RawEntry xz_entry(const std::string& name, const std::string& content) {
  std::string out(lzma_stream_buffer_bound(content.size()), '\0');
  std::size_t pos = 0;
  const lzma_ret r = lzma_easy_buffer_encode(
      6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(content.data()),
      content.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size());
  EXPECT_EQ(r, LZMA_OK);
  out.resize(pos);
  return RawEntry{name, 95, 0, crc_of(content), content.size(), out};
}

RawEntry deflate_entry(const std::string& name, const std::string& content) {
  z_stream z{};
  // Negative window bits give raw deflate without zlib's header and trailer; the zip records carry
  // the CRC themselves.
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the stream's settings, so it comes after the init. It lets a single
  // Z_FINISH call complete the stream.
  std::string out(deflateBound(&z, content.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return RawEntry{name, 8, 0, crc_of(content), content.size(), out};
}

std::string bzip2_compress(const std::string& data, int level) {
  std::string out(data.size() + data.size() / 100 + 700, '\0');
  // Holds the buffer's capacity going in and the compressed length coming out.
  auto size = static_cast<unsigned>(out.size());
  const int r = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                         static_cast<unsigned>(data.size()), level, 0, 0);
  EXPECT_EQ(r, BZ_OK);
  out.resize(size);
  return out;
}

std::string assemble_zip(const std::vector<RawEntry>& entries, Layout layout) {
  std::string out, central;
  for (const auto& e : entries) {
    // Taken before the local header is written, since the central record must point at that
    // header's first byte.
    const std::uint64_t offset = out.size();
    std::string extra;
    if (layout.zip64) {
      // The 24 bytes are three 64-bit values. The uncompressed size comes first here, while the
      // 32-bit fields below put the compressed size first.
      put16(extra, 0x0001);
      put16(extra, 24);
      put64(extra, e.size);
      put64(extra, e.data.size());
      put64(extra, offset);
    }
    // All ones tell the reader to take the value from the 64-bit extra field.
    const std::uint32_t size32 = layout.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.size);
    const std::uint32_t csize32 =
        layout.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.data.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);  // time and date
    put32(out, e.crc);
    put32(out, csize32);
    put32(out, size32);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;

    // Collected apart so the directory follows the last entry's data in one piece. The signature
    // comes out as "PK\x01\x02", which tests search for to patch this record.
    put32(central, 0x02014b50);
    put16(central, 0x031E);
    put16(central, 20);
    put16(central, e.flags);
    put16(central, e.method);
    put32(central, 0);
    put32(central, e.crc);
    put32(central, csize32);
    put32(central, size32);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, static_cast<std::uint32_t>(extra.size()));
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, layout.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
    central += e.name;
    central += extra;
  }
  const std::uint64_t cd_offset = out.size();
  out += central;
  if (layout.zip64) {
    const std::uint64_t z64_at = out.size();
    put32(out, 0x06064b50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44. It must change if fields are
    // added.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, central.size());
    put64(out, cd_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, z64_at);
    put32(out, 1);
  }
  // This record is 22 bytes long and ends the archive. Tests count back from the end, for example
  // 6 bytes to the directory offset, so its length and order must stay.
  put32(out, 0x06054b50);
  put16(out, layout.disk);
  put16(out, 0);
  put16(out, layout.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put16(out, layout.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put32(out, layout.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
  put32(out, layout.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(cd_offset));
  put16(out, 0);
  return out;
}

}  // namespace ostrel::test
