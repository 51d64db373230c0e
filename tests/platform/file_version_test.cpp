// The product version of real plug-in files made by the MinGW resource compiler and linker.
#include "platform/file_version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/pe_version.h"
#include "support/aex_fixture.h"
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using test::aex_fixture;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(FileProductVersion, ReadsOnlyTheUsEnglishUnicodeTable) {
  // The fixtures' tables and values are listed in tests/support/CMakeLists.txt.
  struct Case {
    const char* fixture;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"plain", "2.5.0"},
      {"among_other_values", "3.0.1-beta"},
      {"upper_case_table", "2.5.0"},
      {"empty_value", ""},
      {"non_ascii", "1.0 \xCE\xB2 \xE2\x9C\x93"},
      {"other_translation", std::nullopt},
      {"german_table", std::nullopt},
      {"no_product_version", std::nullopt},
      {"no_resources", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_product_version(aex_fixture(c.fixture)), c.version) << c.fixture;
  }
}

TEST(FileProductVersion, NoVersionForWhatIsNoImage) {
  TempDir tmp;
  write_file(tmp / "text.aex", "MZ but nothing more");
  write_file(tmp / "empty.aex", "");
  fs::create_directory(tmp / "folder.aex");
  for (const char* name : {"text.aex", "empty.aex", "folder.aex", "missing.aex"}) {
    EXPECT_EQ(file_product_version(tmp / name), std::nullopt) << name;
  }
}

// A file cut short anywhere gives the whole version or none, never a part of it.
TEST(FileProductVersion, TruncatedImagesGiveTheVersionOrNone) {
  const std::string image = read_file(aex_fixture("plain"));
  ASSERT_EQ(pe_product_version(image), u"2.5.0");
  for (std::size_t size = 0; size < image.size(); size += 7) {
    const auto v = pe_product_version(std::string_view(image).substr(0, size));
    EXPECT_TRUE(!v || *v == u"2.5.0") << "cut at " << size;
  }
}

// A 32-bit image keeps its data directories 16 bytes earlier in the optional header. Made here
// from the 64-bit fixture, since the 32-bit MinGW linker is not installed.
TEST(FileProductVersion, ThirtyTwoBitImages) {
  std::string image = read_file(aex_fixture("plain"));
  const auto u32 = [&image](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(image[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(image[at + 1])) << 8 |
           static_cast<std::size_t>(static_cast<unsigned char>(image[at + 2])) << 16 |
           static_cast<std::size_t>(static_cast<unsigned char>(image[at + 3])) << 24;
  };
  const std::size_t optional = u32(0x3C) + 24;
  ASSERT_EQ(image.substr(optional, 2), std::string("\x0B\x02", 2));
  image[optional] = 0x0B;
  image[optional + 1] = 0x01;
  // NumberOfRvaAndSizes and the directories that follow it.
  image.replace(optional + 92, 4 + 16 * 8, image.substr(optional + 108, 4 + 16 * 8));
  EXPECT_EQ(pe_product_version(image), u"2.5.0");
}

TEST(Utf16TextLossy, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"", ""},
      {u"1.2.3", "1.2.3"},
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{u'a', char16_t(0xD800), u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{u'x', char16_t(0xDBFF)}, "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_text_lossy(c.in), c.out);
  }
}

}  // namespace
}  // namespace ostrel::platform
