/*
 * Checks whole-file reading and replacing against a real folder: the bytes come back exactly, a
 * failure gives the system's own text, and no temporary file is left beside the target. On POSIX
 * it also checks the mode of the result, which is private by default and follows the umask with
 * FileAccess::AsUmask. The last test covers the clean-up of temporaries that an interrupted write
 * left, which goes by name, age and file type together.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/whole_file.h"
#include "support/file_times.h"
#include "support/links.h"
#include "support/os_error_text.h"
#ifndef _WIN32
#include "support/scoped_umask.h"
#endif
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using test::os_error_text;
namespace win32 = test::win32;

// Hidden entries count too, so a leftover temporary, whose name starts with a dot, shows up in the
// total.
std::size_t entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(WholeFile, ReplaceCreatesAndOverwritesLeavingNoTemporaryFile) {
  test::TempDir tmp;
  const auto file = tmp / "state.json";
  // The explicit length 8 keeps the NUL and what follows it. The empty content after "first" shows
  // that no old bytes remain.
  const std::string contents[] = {"first", "", std::string("bin\0ary\n", 8), "last"};
  for (const auto& content : contents) {
    ASSERT_TRUE(replace_file(file, content).ok());
    auto back = read_whole_file(file);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, content);
    EXPECT_EQ(entries(tmp.path()), 1u);
  }
}

TEST(WholeFile, FailuresGiveTheOsTextAndKeepTheTarget) {
  test::TempDir tmp;
  test::write_file(tmp / "plain", "x");
  test::write_file(tmp / "kept.json", "old");
  fs::create_directory(tmp / "folder");

  EXPECT_EQ(read_whole_file(tmp / "missing").error(), os_error_text(ENOENT, win32::kFileNotFound));
  EXPECT_EQ(read_whole_file(tmp / "folder").error(), os_error_text(EISDIR, win32::kAccessDenied));
  EXPECT_EQ(replace_file(tmp / "plain" / "x.json", "new").error(),
            os_error_text(ENOTDIR, win32::kPathNotFound));
  EXPECT_EQ(replace_file(tmp / "nope" / "x.json", "new").error(),
            os_error_text(ENOENT, win32::kPathNotFound));

  // Renaming a file over a folder fails; the folder and the old file stay as they were.
  EXPECT_EQ(replace_file(tmp / "folder", "new").error(),
            os_error_text(EISDIR, win32::kAccessDenied));
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
  EXPECT_EQ(test::read_file(tmp / "kept.json"), "old");
  // plain, kept.json and folder: the failed rename over the folder has also cleared away its
  // temporary file.
  EXPECT_EQ(entries(tmp.path()), 3u);
}

#ifndef _WIN32
TEST(WholeFile, ReplacedFileIsTheOwnersAloneWhateverTheUmask) {
  // 0277 takes away even the owner's write bit: a file merely created with 0600 would end up as
  // 0400, so the mode has to be set regardless of the mask.
  for (const mode_t mask : {0000, 0022, 0277}) {
    // Made before the mask applies, since a folder created under 0277 would lack its owner's write
    // permission.
    test::TempDir tmp;
    test::write_file(tmp / "old.json", "readable by all");
    fs::permissions(tmp / "old.json", fs::perms::all);
    {
      test::ScopedUmask umask(mask);
      ASSERT_TRUE(replace_file(tmp / "new.json", "x").ok());
      ASSERT_TRUE(replace_file(tmp / "old.json", "y").ok());
    }
    EXPECT_EQ(test::mode_of(tmp / "new.json"), 0600u) << mask;
    EXPECT_EQ(test::mode_of(tmp / "old.json"), 0600u) << mask;
    EXPECT_EQ(test::read_file(tmp / "old.json"), "y");
  }
}

TEST(WholeFile, DocumentsTakeTheUmaskLikeAnyNewFile) {
  // The expected mode is 0666 without the mask's bits: 0022 gives 0644 and 0077 gives 0600. As
  // old.md starts at 0600, the results 0644 and 0666 show that the replaced file's mode is not
  // carried over.
  for (const auto& [mask, mode] :
       {std::pair<mode_t, mode_t>{0022, 0644}, {0077, 0600}, {0, 0666}}) {
    test::TempDir tmp;
    test::write_file(tmp / "old.md", "old");
    fs::permissions(tmp / "old.md", fs::perms::owner_read | fs::perms::owner_write);
    {
      test::ScopedUmask umask(mask);
      ASSERT_TRUE(replace_file(tmp / "new.md", "x", FileAccess::AsUmask).ok());
      ASSERT_TRUE(replace_file(tmp / "old.md", "y", FileAccess::AsUmask).ok());
    }
    EXPECT_EQ(test::mode_of(tmp / "new.md"), mode) << mask;
    EXPECT_EQ(test::mode_of(tmp / "old.md"), mode) << mask;
    EXPECT_EQ(test::read_file(tmp / "old.md"), "y");
  }
}
#endif

TEST(WholeFile, StaleTemporariesAreRemovedAndNothingElse) {
  test::TempDir tmp;
  const std::int64_t long_ago =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(1))
          .count();
  struct Case {
    std::string name;
    bool old;
    bool removed;
  };
  // The names that go have a dot, a target name, a dot, twelve lower-case letters or digits and
  // ".tmp". Each later row breaks one condition, and the fresh file shows that a matching name
  // alone is not enough.
  const Case cases[] = {
      {".duvuv.json.0a1b2c3d4e5f.tmp", true, true},
      {".void.json.zzzzzzzzzzzz.tmp", true, true},
      {".x.000000000000.tmp", true, true},
      {".prefs.json.0a1b2c3d4e5f.tmp", false, false},  // a write may be under way
      {".other.json.0A1B2C3D4E5F.tmp", true, false},   // not our alphabet
      {".duvuv.json.0a1b2c3d4e5.tmp", true, false},    // one character short
      {"..0a1b2c3d4e5f.tmp", true, false},             // no target name
      {"duvuv.json.0a1b2c3d4e5f.tmp", true, false},    // not hidden
      {".duvuv.json.0a1b2c3d4e5f.tmp.bak", true, false},
      {"duvuv.json", true, false},
  };
  for (const auto& c : cases) {
    test::write_file(tmp / c.name, "x");
    if (c.old) test::set_modified_time(tmp / c.name, long_ago);
  }
  // Only files go: not a folder, nor a link (nor what it leads to), even when named like one.
  fs::create_directory(tmp / ".a.111111111111.tmp");
  test::set_modified_time(tmp / ".a.111111111111.tmp", long_ago);
  // The link's target was given an old time above, so a check that followed the link would see an
  // old plain file and remove the link. Where no link can be made, its check is skipped.
  const bool linked = test::file_link(tmp / "duvuv.json", tmp / ".b.222222222222.tmp");

  remove_stale_temporaries(tmp.path());

  for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(tmp / ".a.111111111111.tmp"));
  if (linked) {
    EXPECT_TRUE(test::is_link(tmp / ".b.222222222222.tmp"));
  }
  EXPECT_TRUE(fs::exists(tmp / "duvuv.json"));
}

}  // namespace
}  // namespace ostrel::platform
