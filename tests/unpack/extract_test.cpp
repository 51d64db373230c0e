#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <set>

#include <cerrno>

#include "fixtures.h"
#ifdef _WIN32
#include "support/device_stand_ins.h"
#endif
#include "support/links.h"
#include "support/os_error_text.h"
#include "support/temp_dir.h"
#include "tools/unpack.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using tools::extract_zip;

bool is_empty_folder(const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }

// --- every method round-trips -------------------------------------------------------------

const Files& tree() {
  static const Files files = [] {
    const std::string repeated = sample_text(200'000, 2);
    return Files{
        {"a/b/c.txt", sample_text(5000, 1)},
        {"empty.txt", ""},
        {"sub/", ""},
        // Repeats farther back than 32 KiB, noise that does not compress, and long runs.
        {"big.bin", repeated + random_bytes(70'000, 3) + repeated + std::string(100'000, 'z')},
    };
  }();
  return files;
}

struct Maker {
  const char* label;
  std::function<fs::path(const fs::path& archive)> make;
};

std::vector<RawEntry> raw_tree(RawEntry (*encode)(const std::string&, const std::string&)) {
  std::vector<RawEntry> out;
  for (const auto& [name, content] : tree())
    out.push_back(name.back() == '/' ? stored_entry(name, "") : encode(name, content));
  return out;
}

fs::path write_bytes(const fs::path& archive, const std::string& bytes) {
  write_file(archive, bytes);
  return archive;
}

const Maker kMakers[] = {
    {"python_stored", [](auto a) { return python_zip(a, "stored", tree()); }},
    {"python_deflate", [](auto a) { return python_zip(a, "deflated", tree()); }},
    {"python_bzip2", [](auto a) { return python_zip(a, "bzip2", tree()); }},
    {"python_lzma", [](auto a) { return python_zip(a, "lzma", tree()); }},
    {"infozip_deflate", [](auto a) { return tool_zip(a, "zip -qr {archive} .", tree()); }},
    {"infozip_zip64", [](auto a) { return tool_zip(a, "zip -qr -fz {archive} .", tree()); }},
    {"7z_deflate64",
     [](auto a) { return tool_zip(a, "7z a -tzip -mm=Deflate64 {archive} .", tree()); }},
    {"7z_lzma", [](auto a) { return tool_zip(a, "7z a -tzip -mm=LZMA {archive} .", tree()); }},
    {"7z_bzip2", [](auto a) { return tool_zip(a, "7z a -tzip -mm=BZip2 {archive} .", tree()); }},
    {"7z_ppmd", [](auto a) { return tool_zip(a, "7z a -tzip -mm=PPMd {archive} .", tree()); }},
    {"zstd", [](auto a) { return write_bytes(a, assemble_zip(raw_tree(zstd_entry))); }},
    {"xz", [](auto a) { return write_bytes(a, assemble_zip(raw_tree(xz_entry))); }},
    {"zip64_records",
     [](auto a) { return write_bytes(a, assemble_zip(raw_tree(deflate_entry), {.zip64 = true})); }},
};

void PrintTo(const Maker& m, std::ostream* os) { *os << m.label; }

class RoundTrip : public testing::TestWithParam<Maker> {};

TEST_P(RoundTrip, UnpacksEveryEntryExactly) {
  TempDir dir;
  const fs::path archive = GetParam().make(dir / "package.zip");
  const fs::path dest = dir / "out";
  fs::create_directories(dest);

  const auto r = extract_zip(archive, dest);
  ASSERT_TRUE(r.ok()) << r.error();
  for (const auto& [name, content] : tree()) {
    if (name.back() == '/') {
      EXPECT_TRUE(is_empty_folder(dest / name)) << name;
    } else {
      ASSERT_TRUE(fs::is_regular_file(dest / name)) << name;
      EXPECT_TRUE(read_file(dest / name) == content) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, testing::ValuesIn(kMakers),
                         [](const auto& info) { return std::string(info.param.label); });

// --- names, replacement and links -----------------------------------------------------------

struct NameCase {
  const char* label;
  std::vector<RawEntry> entries;
  Files expected;  // path in the destination (UTF-8), content
};

RawEntry with_flags(RawEntry e, std::uint16_t flags) {
  e.flags = flags;
  return e;
}

TEST(ExtractZip, NamesResolveInsideTheDestination) {
  const NameCase cases[] = {
      {"parent step that stays inside", {stored_entry("a/../b.txt", "b")}, {{"b.txt", "b"}}},
      {"backslash separators", {stored_entry("x\\y\\z.txt", "z")}, {{"x/y/z.txt", "z"}}},
      {"later entry replaces earlier",
       {stored_entry("same.txt", "first, longer text"), stored_entry("same.txt", "second")},
       {{"same.txt", "second"}}},
      {"code page 437 name",
       {stored_entry("\x80\xE1.txt", "cp")},
       {{"\xC3\x87\xC3\x9F.txt", "cp"}}},
      {"UTF-8 name",
       {with_flags(stored_entry("\xC3\xA9t\xC3\xA9.txt", "u"), 0x0800)},
       {{"\xC3\xA9t\xC3\xA9.txt", "u"}}},
      {"dot components", {stored_entry("./d/./e.txt", "e")}, {{"d/e.txt", "e"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir / "p.zip", assemble_zip(c.entries));
    fs::create_directories(dir / "out");
    const auto r = extract_zip(dir / "p.zip", dir / "out");
    ASSERT_TRUE(r.ok()) << r.error();
    for (const auto& [name, content] : c.expected) {
      const fs::path p = dir / "out" / fs::path(std::u8string(name.begin(), name.end()));
      EXPECT_EQ(read_file(p), content) << name;
    }
  }
}

TEST(ExtractZip, EmptyArchiveLeavesDestinationEmpty) {
  TempDir dir;
  python_zip(dir / "empty.zip", "deflated", {});
  fs::create_directories(dir / "out");
  EXPECT_TRUE(extract_zip(dir / "empty.zip", dir / "out").ok());
  EXPECT_TRUE(is_empty_folder(dir / "out"));
}

TEST(ExtractZip, StoredLinkBecomesFileWithItsTarget) {
  TempDir dir;
  tool_zip(dir / "link.zip", "ln -s some/target.txt link && zip -qy {archive} link", {});
  fs::create_directories(dir / "out");
  const auto r = extract_zip(dir / "link.zip", dir / "out");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(is_link(dir / "out" / "link"));
  EXPECT_EQ(read_file(dir / "out" / "link"), "some/target.txt");
}

// --- refusals and damage ------------------------------------------------------------------

struct FailCase {
  const char* label;
  std::function<void(const fs::path& archive)> make;
  std::string error;                // exact text, or a prefix when it ends with "…"
  Files written;                    // already in the destination when the call fails
  std::vector<std::string> absent;  // relative to the destination
};

bool matches(const std::string& error, const std::string& expected) {
  const std::string ellipsis = "\xE2\x80\xA6";
  if (expected.size() >= ellipsis.size() &&
      expected.compare(expected.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
    return error.rfind(expected.substr(0, expected.size() - ellipsis.size()), 0) == 0;
  return error == expected;
}

void save(const fs::path& archive, const std::vector<RawEntry>& entries, Layout layout = {}) {
  write_file(archive, assemble_zip(entries, layout));
}

// Replaces the first occurrence of `from` in the archive's bytes.
void patch(const fs::path& archive, const std::string& from, const std::string& to) {
  std::string bytes = read_file(archive);
  const auto at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, from.size(), to);
  write_file(archive, bytes);
}

std::vector<FailCase> fail_cases() {
  const std::string password = "unsupported Zip archive: Password required to decrypt file";
  std::vector<FailCase> cases = {
      {"not a zip file",
       [](auto a) { write_file(a, sample_text(3000, 9)); },
       "invalid Zip archive: \xE2\x80\xA6",
       {},
       {}},
      {"missing archive", [](auto) {}, os_error_text(ENOENT, win32::kFileNotFound), {}, {}},
      {"truncated central directory",
       [](auto a) {
         std::string bytes =
             assemble_zip({stored_entry("one.txt", "1"), stored_entry("two.txt", "2")});
         bytes.erase(bytes.size() - 30, 8);
         write_file(a, bytes);
       },
       "invalid Zip archive: \xE2\x80\xA6",
       {},
       {"one.txt"}},
      {"damaged central record",
       [](auto a) {
         save(a, {stored_entry("one.txt", "1")});
         patch(a, std::string("PK\x01\x02", 4), "PK\x09\x09");
       },
       "invalid Zip archive: \xE2\x80\xA6",
       {},
       {"one.txt"}},
      {"directory beyond the end record",
       [](auto a) {
         std::string bytes = assemble_zip({stored_entry("one.txt", "1")});
         bytes[bytes.size() - 6] = 0x7F;  // directory offset
         write_file(a, bytes);
       },
       "invalid Zip archive: \xE2\x80\xA6",
       {},
       {"one.txt"}},
      {"spans several disks",
       [](auto a) { save(a, {stored_entry("one.txt", "1")}, {.disk = 1}); },
       "unsupported Zip archive: Support for multi-disk files is not implemented",
       {},
       {"one.txt"}},
      {"traditional encryption after a plain entry",
       [](auto a) {
         tool_zip(a, "zip -q {archive} plain.txt && zip -q -P secret {archive} secret.txt",
                  {{"plain.txt", "open"}, {"secret.txt", "hidden"}});
       },
       password,
       {{"plain.txt", "open"}},
       {"secret.txt"}},
      {"AES encryption after a plain entry",
       [](auto a) {
         tool_zip(a,
                  "7z a -tzip {archive} plain.txt && 7z a -tzip -psecret -mem=AES256 {archive} "
                  "secret.txt",
                  {{"plain.txt", "open"}, {"secret.txt", "hidden"}});
       },
       password,
       {{"plain.txt", "open"}},
       {"secret.txt"}},
      {"unknown method",
       [](auto a) {
         RawEntry imploded = stored_entry("old.txt", "x");
         imploded.method = 6;
         save(a, {stored_entry("first.txt", "1"), imploded});
       },
       "unsupported Zip archive: Compression method not supported",
       {{"first.txt", "1"}},
       {"old.txt"}},
      {"altered stored data",
       [](auto a) {
         python_zip(a, "stored", {{"data.txt", "original content"}});
         patch(a, "original content", "altered content!");
       },
       "Invalid checksum",
       {{"data.txt", "altered content!"}},
       {}},
      {"corrupt deflate data",
       [](auto a) {
         RawEntry e = deflate_entry("d.txt", sample_text(1000, 4));
         e.data[0] = static_cast<char>(0xFF);
         save(a, {e});
       },
       "invalid block type",
       {{"d.txt", ""}},
       {}},
      {"uncompressed size that lies",
       [](auto a) {
         RawEntry e = deflate_entry("d.txt", "short text");
         e.size += 100;
         save(a, {stored_entry("first.txt", "1"), e});
       },
       "compressed data ends before the entry's size",
       {{"first.txt", "1"}},
       {}},
      {"entry data beyond the archive",
       [](auto a) {
         RawEntry e = stored_entry("d.txt", "data");
         std::string bytes = assemble_zip({e});
         // Raise the central directory's compressed and uncompressed sizes.
         const auto cd = bytes.find(std::string("PK\x01\x02", 4));
         bytes[cd + 23] = 0x10;
         bytes[cd + 27] = 0x10;
         write_file(a, bytes);
       },
       "invalid Zip archive: \xE2\x80\xA6",
       {},
       {"d.txt"}},
  };
  // Names that leave the destination: nothing of the entry is written, nothing outside it.
  for (const char* name : {"../x.txt", "..\\x.txt", "/x.txt", "\\x.txt", "C:\\x.txt", "C:x.txt",
                           "c:/x.txt", "a/../../x.txt", "a\\..\\..\\x.txt", "./../x.txt"}) {
    cases.push_back({name,
                     [name](auto a) {
                       save(a, {stored_entry("first.txt", "1"), stored_entry(name, "escaped")});
                     },
                     std::string("Refusing to unpack \"") + name + "\xE2\x80\xA6",
                     {{"first.txt", "1"}},
#ifdef _WIN32
                     // "C:x.txt" here is the file in the current folder of drive C.
                     {"../x.txt", "x.txt", "a", "C:x.txt"}});
#else
                     {"../x.txt", "x.txt", "a", "C:x.txt", "C:"}});
#endif
  }
  return cases;
}

TEST(ExtractZip, FailuresStopWithTheirTextAndKeepWhatWasWritten) {
  for (const auto& c : fail_cases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path archive = dir / "p.zip";
    c.make(archive);
    const fs::path dest = dir / "box" / "out";
    fs::create_directories(dest);

    const auto r = extract_zip(archive, dest);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(matches(r.error(), c.error)) << r.error();
    for (const auto& [name, content] : c.written) EXPECT_EQ(read_file(dest / name), content);
    for (const auto& name : c.absent) EXPECT_FALSE(fs::exists(dest / name)) << name;
    if (c.written.empty()) {
      EXPECT_TRUE(is_empty_folder(dest));
    }
  }
}

// --- packages of many entries, which are unpacked by several threads -------------------------

// Entries of every hand-made method in a few folders, with folder entries among them.
std::vector<RawEntry> many_entries(int count) {
  std::vector<RawEntry> entries;
  for (int i = 0; i < count; ++i) {
    const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
    const std::string content = sample_text(3000 + 97 * static_cast<std::size_t>(i), i);
    if (i % 50 == 0) entries.push_back(stored_entry("d" + std::to_string(i % 7) + "/", ""));
    switch (i % 4) {
      case 0:
        entries.push_back(stored_entry(name, content));
        break;
      case 1:
        entries.push_back(deflate_entry(name, content));
        break;
      case 2:
        entries.push_back(xz_entry(name, content));
        break;
      default:
        entries.push_back(zstd_entry(name, content));
        break;
    }
  }
  return entries;
}

TEST(ExtractZip, ManyEntriesUnpackAsInTheirOrder) {
  struct Case {
    const char* label;
    std::vector<RawEntry> extra;  // after the many
    Files expected;
  };
  const Case cases[] = {
      {"names all different", {}, {}},
      // The later of two entries of one name is what stays, however the work is shared out.
      // Right after its first entry, which takes longer to decode.
      {"a name again at the end",
       {stored_entry("d4/f298.txt", "written last")},
       {{"d4/f298.txt", "written last"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    auto entries = many_entries(300);
    const auto originals = entries;
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    write_file(dir / "p.zip", assemble_zip(entries));
    fs::create_directories(dir / "out");
    const auto r = extract_zip(dir / "p.zip", dir / "out");
    ASSERT_TRUE(r.ok()) << r.error();
    std::size_t files = 0;
    for (int i = 0; i < 300; ++i) {
      const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
      bool replaced = false;
      for (const auto& [expected_name, content] : c.expected) {
        if (expected_name == name) {
          EXPECT_TRUE(read_file(dir / "out" / name) == content)
              << name << " is not the last entry's";
          replaced = true;
        }
      }
      if (!replaced) {
        EXPECT_TRUE(read_file(dir / "out" / name) ==
                    sample_text(3000 + 97 * static_cast<std::size_t>(i), i))
            << name << " differs";
      }
      ++files;
    }
    const auto below = fs::recursive_directory_iterator(dir / "out");
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::begin(below), fs::end(below))), files + 7);
  }
}

// The error is the first failing entry's, and every entry before it is written.
TEST(ExtractZip, AFailureAmongManyEntriesIsTheFirstAndWhatCameBeforeIsWritten) {
  TempDir dir;
  auto entries = many_entries(300);
  // Damaged data, and an unknown method just after it, which fails sooner.
  std::size_t damaged = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == "d0/f196.txt") {
      ASSERT_EQ(entries[i].method, 0);
      entries[i].data[10] = static_cast<char>(entries[i].data[10] ^ 0x55);
      damaged = i;
    }
    if (entries[i].name == "d2/f198.txt") entries[i].method = 6;
  }
  ASSERT_NE(damaged, 0u);
  write_file(dir / "p.zip", assemble_zip(entries));
  fs::create_directories(dir / "out");
  const auto r = extract_zip(dir / "p.zip", dir / "out");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid checksum");
  for (std::size_t i = 0; i < damaged; ++i) {
    if (entries[i].name.back() == '/') continue;
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / entries[i].name)) << entries[i].name;
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "d2" / "f198.txt"));
}

// --- unpacking in place of a folder ----------------------------------------------------------

TEST(UnpackInPlace, AFailedUnpackLeavesTheOldFolderAndNothingElse) {
  for (const auto& c : fail_cases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path archive = dir / "p.zip";
    c.make(archive);
    put_file(dir / "box" / "Tool" / "old.txt", "old");
    // A stale name of ours beside the target, left by a process that was killed.
    fs::create_directories(dir / "box" / ".Tool.00112233aabbccdd.staging" / "half");

    const auto r = tools::unpack_in_place_of(archive, dir / "box" / "Tool");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(matches(r.error(), c.error)) << r.error();
    EXPECT_EQ(entries_below(dir / "box"), (std::set<std::string>{"Tool/", "Tool/old.txt"}));
    EXPECT_EQ(read_file(dir / "box" / "Tool" / "old.txt"), "old");
  }
}

TEST(UnpackInPlace, ReplacesWhateverIsAtTheTarget) {
  struct Case {
    const char* label;
    std::function<void(const fs::path& box)> prepare;
    std::set<std::string> beside;  // what the box holds besides the new target
    bool link = false;
  };
  const Case cases[] = {
      {"nothing, parents missing", [](auto) {}, {}},
      {"a folder with files only it has",
       [](auto box) {
         put_file(box / "Tool" / "gone.txt", "old");
         put_file(box / "Tool" / "a.txt", "old a");
       },
       {}},
      {"a file", [](auto box) { put_file(box / "Tool", "a file"); }, {}},
      // The link goes; the folder it points to is not touched.
      {"a link to a folder",
       [](auto box) {
         put_file(box / "elsewhere" / "keep.txt", "keep");
         ASSERT_TRUE(folder_link(box / "elsewhere", box / "Tool"));
       },
       {"elsewhere/", "elsewhere/keep.txt"},
       true},
      // Not "nothing": the link steps aside like any target, and nothing is made where it leads.
      {"a link that leads nowhere",
       [](auto box) {
         fs::create_directories(box);
         ASSERT_TRUE(folder_link(box / "gone", box / "Tool"));
       },
       {},
       true},
      {"leftovers of ours and names that only look alike",
       [](auto box) {
         fs::create_directories(box / ".Tool.0123456789abcdef.staging" / "x");
         fs::create_directories(box / ".Tool.0123456789abcdef.ready" / "y");
         put_file(box / ".Tool.fedcba9876543210.replaced", "old");
         fs::create_directories(box / ".Tool.012345.staging");
         fs::create_directories(box / ".Other.0123456789abcdef.staging");
         fs::create_directories(box / "Tool.0123456789abcdef.staging");
       },
       {".Tool.012345.staging/", ".Other.0123456789abcdef.staging/",
        "Tool.0123456789abcdef.staging/"}},
#ifndef _WIN32  // names that differ in letter case only are one name on Windows
      {"a leftover's name in capitals",
       [](auto box) { fs::create_directories(box / ".Tool.0123456789ABCDEF.staging"); },
       {".Tool.0123456789ABCDEF.staging/"}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Wine 8 makes no links (and removing one removes its target): those cases run on Linux.
    if (c.link && !links_supported()) continue;
    TempDir dir;
    save(dir / "p.zip", {stored_entry("a.txt", "new a"), stored_entry("sub/b.txt", "new b")});
    const fs::path box = dir / "deep" / "box";
    c.prepare(box);

    const auto r = tools::unpack_in_place_of(dir / "p.zip", box / "Tool");
    ASSERT_TRUE(r.ok()) << r.error();
    auto expected = c.beside;
    expected.insert({"Tool/", "Tool/a.txt", "Tool/sub/", "Tool/sub/b.txt"});
    EXPECT_EQ(entries_below(box), expected);
    EXPECT_EQ(read_file(box / "Tool" / "a.txt"), "new a");
  }
}

#ifdef _WIN32
// An entry Windows would send to a device, swallow (NUL) or store under a shorter name refuses the
// package: nothing of it is left, and no device receives anything.
TEST(UnpackInPlace, EntryNamesWindowsCannotGiveAFileRefuseThePackage) {
  TempDir dir;
  fs::create_directories(dir / "devices");
  DeviceStandIns devices(dir / "devices");
  if (!devices.failure().empty()) GTEST_SKIP() << devices.failure();
  for (const char* name : {"COM1", "sub/com2.txt", "LPT3.x/inner.txt", "prn.dat", "aux/", "NUL",
                           "CONOUT$", "COM4 .txt", "dot./x.txt", "a?b.txt", "x.txt:stream"}) {
    SCOPED_TRACE(name);
    save(dir / "p.zip", {stored_entry("first.txt", "1"), stored_entry(name, "data")});
    put_file(dir / "box" / "Tool" / "old.txt", "old");

    const auto r = tools::unpack_in_place_of(dir / "p.zip", dir / "box" / "Tool");

    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(std::string("Refusing to unpack \"") + name + "\": "))
        << r.error();
    EXPECT_EQ(entries_below(dir / "box"), (std::set<std::string>{"Tool/", "Tool/old.txt"}));
  }
  EXPECT_EQ(devices.written(), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace ostrel::test
