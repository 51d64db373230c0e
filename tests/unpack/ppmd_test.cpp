#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "support/temp_dir.h"
#include "tools/unpack.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

struct PpmdCase {
  const char* label;
  const char* options;  // model order and memory given to the archiver
  Files files;
};

// Archives made by 7z with method PPMd; every entry must come back byte for byte.
TEST(Ppmd, DecodesArchivesMadeByTheArchiver) {
  const PpmdCase cases[] = {
      {"short text", "", {{"t.txt", "hello, hello, hello world\n"}}},
      {"single byte", "", {{"one", "x"}}},
      {"text and noise", "", {{"mixed.bin", sample_text(60'000, 5) + random_bytes(20'000, 6)}}},
      {"low order", "-mo=2", {{"low.txt", sample_text(50'000, 7)}}},
      {"high order", "-mo=16", {{"high.txt", sample_text(50'000, 8)}}},
      {"long runs", "", {{"runs.bin", std::string(70'000, 'a') + std::string(1000, 'b')}}},
      {"several entries",
       "",
       {{"a.txt", sample_text(3000, 1)}, {"b.txt", sample_text(3000, 2)}, {"c/d.txt", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    tool_zip(dir / "p.zip", std::string("7z a -tzip -mm=PPMd ") + c.options + " {archive} .",
             c.files);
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

}  // namespace
}  // namespace ostrel::test
