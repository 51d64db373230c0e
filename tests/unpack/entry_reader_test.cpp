#include "tools/zip/entry_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tools/zip/archive.h"

namespace ostrel::test {
namespace {

// One entry of a sequence read through shared buffers, and what reading it must give.
struct Step {
  RawEntry entry;
  std::string content;            // what the whole entry gives
  const char* error = nullptr;    // the read fails: with this text, or any text when ""
  std::size_t abandon_after = 0;  // the reader is dropped once this many bytes are read
};

using Encode = RawEntry (*)(const std::string& name, const std::string& content, int variant);

RawEntry zstd_variant(const std::string& name, const std::string& content, int /*variant*/) {
  return zstd_entry(name, content);
}

RawEntry bzip2_variant(const std::string& name, const std::string& content, int level) {
  return RawEntry{name, 12, 0, crc_of(content), content.size(), bzip2_compress(content, level)};
}

// Entries of one method, with the memory they need growing and shrinking, others between them,
// and entries that leave the decoder part-way: damaged, cut short, or read only in part.
// `special` is an entry only this method has, which ends its stream in an unusual place.
std::vector<Step> sequence(Encode encode, const Step& special) {
  const std::string large = sample_text(900'000, 1) + random_bytes(300'000, 2);
  std::vector<Step> steps;
  const auto good = [&](const std::string& content, int variant = 9) {
    const std::string name = "f" + std::to_string(steps.size());
    steps.push_back({encode(name, content, variant), content});
  };
  const auto bad = [&](const std::string& content, auto damage, const char* error) {
    RawEntry e = encode("f" + std::to_string(steps.size()), content, 9);
    damage(e.data);
    steps.push_back({e, content, error});
  };

  good(large);
  good("x", 1);
  steps.push_back({deflate_entry("other", sample_text(70'000, 3)), sample_text(70'000, 3)});
  good(sample_text(40'000, 4), 1);
  good("");
  good(large);
  bad(
      sample_text(150'000, 5),
      [](std::string& d) {
        for (std::size_t i = d.size() / 2; i < d.size() / 2 + 24; ++i) d[i] ^= 0x5A;
      },
      "");
  good(sample_text(60'000, 6));
  bad(
      sample_text(150'000, 7), [](std::string& d) { d.resize(d.size() / 2); },
      "unexpected end of compressed data");
  good(sample_text(60'000, 8));
  bad(
      sample_text(150'000, 9), [](std::string& d) { d.clear(); }, "");
  good(sample_text(60'000, 10));
  steps.push_back({encode("half", large, 9), large, nullptr, 300'000});
  good(sample_text(60'000, 11));
  // Left in a run of equal bytes: copies still to write, and three equal bytes just written
  // that the next entry's first bytes would extend.
  const std::string in_copies = sample_text(65'530, 20) + std::string(3000, 'z') + "end";
  steps.push_back({encode("copies", in_copies, 9), in_copies, nullptr, 64 * 1024});
  good(sample_text(60'000, 21));
  const std::string in_run =
      sample_text(65'533, 22) + std::string(3, '\0') + "q" + sample_text(9000, 23);
  steps.push_back({encode("run", in_run, 9), in_run, nullptr, 64 * 1024});
  good(std::string(10, '\0') + sample_text(60'000, 24));
  steps.push_back({xz_entry("other2", sample_text(5'000, 12)), sample_text(5'000, 12)});
  good(sample_text(60'000, 13), 1);
  steps.push_back(special);
  good(sample_text(60'000, 14));
  return steps;
}

// Reads the entry in reads of 64 KiB: all its bytes, or the error. `limit` stops early.
std::string read_entry(zip::Source& source, const zip::Entry& entry, zip::EntryBuffers& buffers,
                       std::string& error, std::size_t limit = 0) {
  auto reader = zip::EntryReader::open(source, entry, buffers);
  if (!reader) {
    error = reader.error();
    return {};
  }
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::string got;
  for (;;) {
    if (limit != 0 && got.size() >= limit) break;
    auto n = reader->read(buffer);
    if (!n) {
      error = n.error();
      break;
    }
    if (*n == 0) break;
    got.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  return got;
}

// Unpacking reads an archive's entries one after another through one set of buffers, so an
// entry's decoder is the one the last entry of its method used: nothing of that entry may reach
// into the next, which comes out byte for byte, and a fault is reported for its own entry only.
TEST(EntryReader, AReusedDecoderCarriesNothingIntoTheNextEntry) {
  const std::string text = sample_text(50'000, 30);
  // Two frames, the first ending halfway.
  RawEntry frames = zstd_entry("frames", text);
  frames.data =
      zstd_entry("", text.substr(0, 25'000)).data + zstd_entry("", text.substr(25'000)).data;
  // The stream's end mark cut off: every byte is there, and the stream is read to where it stops.
  RawEntry unended = bzip2_variant("unended", text, 9);
  unended.data.resize(unended.data.size() - 8);
  const struct {
    const char* label;
    Encode encode;
    Step special;
  } methods[] = {{"zstd", zstd_variant, {frames, text}}, {"bzip2", bzip2_variant, {unended, text}}};
  for (const auto& method : methods) {
    SCOPED_TRACE(method.label);
    const std::vector<Step> steps = sequence(method.encode, method.special);
    std::vector<RawEntry> entries;
    for (const auto& s : steps) entries.push_back(s.entry);
    const std::string archive = assemble_zip(entries);
    zip::MemorySource source(
        std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
    auto listed = zip::read_directory(source);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), steps.size());

    zip::EntryBuffers buffers;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE("entry " + std::to_string(i));
      std::string error;
      const std::string got = read_entry(source, (*listed)[i], buffers, error, step.abandon_after);
      if (step.error) {
        EXPECT_FALSE(error.empty()) << "a damaged entry was read whole";
        if (*step.error) {
          EXPECT_EQ(error, step.error);
        }
      } else if (step.abandon_after) {
        EXPECT_EQ(error, "");
        EXPECT_TRUE(got == step.content.substr(0, got.size()));
      } else {
        EXPECT_EQ(error, "");
        EXPECT_TRUE(got == step.content) << got.size() << " bytes of " << step.content.size();
      }
    }
  }
}

}  // namespace
}  // namespace ostrel::test
