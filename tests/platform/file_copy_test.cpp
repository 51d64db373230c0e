/*
 * Checks that copying a file replaces the target completely, carries over content, modification
 * time and mode, and reports failures with the system's own error text. Several tests also look at
 * what must stay untouched: the source, a link's target, and names that a failed copy might have
 * created.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/file_copy.h"
#include "support/file_times.h"
#include "support/links.h"
#include "support/os_error_text.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

TEST(CopyFile, ReplacesTargetWithContentTimeAndMode) {
  TempDir dir;
  // The 17 extra bytes make the size odd, so a copy done in blocks has to handle a short last one.
  // The old target is longer, so a leftover tail would show.
  const std::string content(3 * 1024 * 1024 + 17, 'q');
  write_file(dir / "src.bin", content);
  write_file(dir / "dst.bin", std::string(5 * 1024 * 1024, 'z'));
  // The mode is set after the content, because from here on the source is no longer writable for
  // its owner.
  fs::permissions(dir / "src.bin",
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
  fs::permissions(dir / "dst.bin", fs::perms::owner_all | fs::perms::others_write);
  const std::int64_t when = 1'400'000'000'000'000'300;  // in Windows' 100 ns steps too
  set_modified_time(dir / "src.bin", when);

  ASSERT_TRUE(platform::copy_file(dir / "src.bin", dir / "dst.bin").ok());

  EXPECT_EQ(read_file(dir / "dst.bin"), content);
  EXPECT_EQ(modified_time(dir / "dst.bin"), when);
#ifdef _WIN32
  // Windows has a read-only attribute where POSIX has mode bits. (Wine gives it only to a new
  // file, Windows to a replaced one too.)
  ASSERT_TRUE(platform::copy_file(dir / "src.bin", dir / "new.bin").ok());
  EXPECT_EQ(fs::status(dir / "new.bin").permissions() & fs::perms::owner_write, fs::perms::none);
#else
  // The source's mode 0540 replaces the target's earlier 0702 completely.
  EXPECT_EQ(fs::status(dir / "dst.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
#endif
}

TEST(CopyFile, FailuresCarryTheSystemText) {
  TempDir dir;
  write_file(dir / "a", "keep me");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    fs::path from, to;
    std::string text;
  };
  // Each row pairs the POSIX error with the Windows one, as the two systems report the same
  // mistake differently. The last row spells the same file with an extra dot, so comparing path
  // strings would not notice it.
  const Case cases[] = {
      {"missing source", dir / "none", dir / "b", os_error_text(ENOENT, win32::kFileNotFound)},
      {"source is a folder", dir / "folder", dir / "b",
       os_error_text(EINVAL, win32::kAccessDenied)},
      {"target folder missing", dir / "a", dir / "no" / "b",
       os_error_text(ENOENT, win32::kPathNotFound)},
      {"target is a folder", dir / "a", dir / "folder",
       os_error_text(EISDIR, win32::kAccessDenied)},
      {"onto itself", dir / "a", dir / "." / "a", os_error_text(EINVAL, win32::kSharingViolation)},
  };
  for (const auto& c : cases) {
    auto r = platform::copy_file(c.from, c.to);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
  // Copying a file onto itself must not empty it, and a failed copy must not leave a new target
  // behind.
  EXPECT_EQ(read_file(dir / "a"), "keep me");
  EXPECT_FALSE(fs::exists(dir / "b"));
}

TEST(CopyFile, LinkAtTheTargetIsReplacedNotWrittenThrough) {
  TempDir dir;
  write_file(dir / "src", "new content");
  write_file(dir / "theirs", "someone else's");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    fs::path leads_to;
    bool folder = false;
  };
  // The last two are the hard ones: a link to itself cannot be followed at all, and writing
  // through a link to the source would overwrite the very file being read.
  const Case cases[] = {
      {"to a file", dir / "theirs"},         {"to a missing file", dir / "would-be-made"},
      {"to a folder", dir / "folder", true}, {"to itself", dir / "dst"},
      {"to the source", dir / "src"},
  };
  for (const auto& c : cases) {
    // This removes the file left by the round before; in the first round there is nothing to
    // remove.
    fs::remove(dir / "dst");
    const bool linked =
        c.folder ? folder_link(c.leads_to, dir / "dst") : file_link(c.leads_to, dir / "dst");
    if (!linked) GTEST_SKIP() << "this system makes no symbolic links";
    auto r = platform::copy_file(dir / "src", dir / "dst");
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_FALSE(is_link(dir / "dst")) << c.name;
    EXPECT_EQ(read_file(dir / "dst"), "new content") << c.name;
  }
  EXPECT_EQ(read_file(dir / "theirs"), "someone else's");
  EXPECT_EQ(read_file(dir / "src"), "new content");
  EXPECT_FALSE(fs::exists(dir / "would-be-made"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(CopyFile, EmptyFile) {
  TempDir dir;
  write_file(dir / "empty", "");
  write_file(dir / "old", "old content");
  // With no bytes to copy, the old target must still be emptied.
  ASSERT_TRUE(platform::copy_file(dir / "empty", dir / "old").ok());
  EXPECT_EQ(read_file(dir / "old"), "");
}

}  // namespace
}  // namespace ostrel::test
