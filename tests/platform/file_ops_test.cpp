/*
 * Runs the file and folder operations on real entries in a fresh temporary folder and compares
 * each result, as text from outcome(), with "ok" or the system's error text. The test support's
 * os_error_text() takes the POSIX code first and the Windows code second, so one expectation
 * serves both systems. Many calls are followed by a look at the disk, since a refused removal must
 * leave its entry and a removed link must leave its target. The last tests cover the error texts
 * themselves and, outside Windows, folder permissions.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/os_error.h"
#include "support/links.h"
#include "support/os_error_text.h"
#ifndef _WIN32
#include "support/scoped_umask.h"
#endif
#include "support/outcome.h"
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using test::os_error_text;
namespace win32 = test::win32;

using test::outcome;

TEST(FileOps, CreateFoldersAndRemoveFile) {
  test::TempDir tmp;
  test::write_file(tmp / "file", "x");
  fs::create_directory(tmp / "folder");

  EXPECT_EQ(outcome(create_folders(tmp / "a" / "b" / "c")), "ok");
  EXPECT_TRUE(fs::is_directory(tmp / "a" / "b" / "c"));
  EXPECT_EQ(outcome(create_folders(tmp / "a" / "b")), "ok");  // already there
  // Windows reports the parent that is in the way.
  EXPECT_EQ(outcome(create_folders(tmp / "file" / "sub")),
            os_error_text(ENOTDIR, win32::kAlreadyExists));
  EXPECT_EQ(outcome(create_folders(tmp / "file")), os_error_text(EEXIST, win32::kAlreadyExists));

  EXPECT_EQ(outcome(remove_file(tmp / "file")), "ok");
  EXPECT_FALSE(fs::exists(tmp / "file"));
  // Removing what is already gone is an error, unlike creating folders that are already there.
  EXPECT_EQ(outcome(remove_file(tmp / "file")), os_error_text(ENOENT, win32::kFileNotFound));
  EXPECT_EQ(outcome(remove_file(tmp / "folder")), os_error_text(EISDIR, win32::kAccessDenied));
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

TEST(FileOps, RemoveTree) {
  test::TempDir tmp;
  const auto tree = tmp / "tree";
  fs::create_directories(tree / "a" / "b");
  test::write_file(tree / "a" / "b" / "file", "x");
  test::write_file(tree / "top", "x");
  test::write_file(tmp / "file", "x");

  EXPECT_EQ(outcome(remove_tree(tree)), "ok");
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(outcome(remove_tree(tree)), os_error_text(ENOENT, win32::kFileNotFound));
  EXPECT_EQ(outcome(remove_tree(tmp / "file")), os_error_text(ENOTDIR, win32::kDirectory));
  EXPECT_TRUE(fs::exists(tmp / "file"));
}

TEST(FileOps, RemoveTreeRemovesLinksWithoutFollowingThem) {
  test::TempDir tmp;
  const auto tree = tmp / "tree";
  fs::create_directories(tree);
  fs::create_directory(tmp / "outside");
  test::write_file(tmp / "outside" / "kept", "x");
  if (!test::folder_link(tmp / "outside", tree / "link") ||
      !test::folder_link(tmp / "outside", tmp / "link")) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }

  EXPECT_EQ(outcome(remove_tree(tree)), "ok");
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(outcome(remove_tree(tmp / "link")), "ok");
  // fs::exists() would follow the link, so a link left behind with its target deleted would look
  // gone.
  EXPECT_FALSE(test::entry_exists(tmp / "link"));
  EXPECT_TRUE(fs::exists(tmp / "outside" / "kept"));

  // However the path ends, a link is what goes.
  const fs::path::string_type sep(1, fs::path::preferred_separator);
  for (const auto& ending : {sep, sep + sep}) {
    ASSERT_TRUE(test::folder_link(tmp / "outside", tmp / "link"));
    // The separators are joined on as plain text to keep them as written; on POSIX a trailing one
    // makes path lookup go through the link, so the path would name the outside folder.
    EXPECT_EQ(outcome(remove_tree(fs::path((tmp / "link").native() + ending))), "ok");
    EXPECT_FALSE(test::entry_exists(tmp / "link"));
    EXPECT_TRUE(fs::exists(tmp / "outside" / "kept"));
  }
}

// The texts carry this system's own codes, also for a code the C runtime reported.
TEST(OsErrorText, CodesOfThisSystem) {
  // The number 2 means a missing file in both systems' own codes, so ENOENT serves for both
  // arguments.
  EXPECT_EQ(platform::os_error_text(std::error_code(ENOENT, std::system_category())),
            os_error_text(ENOENT, ENOENT));
#ifdef _WIN32
  // A generic code is an errno value: EACCES is 13 and has to come out as the Windows code for
  // denied access, 5.
  EXPECT_EQ(platform::os_error_text(std::error_code(EACCES, std::generic_category())),
            os_error_text(0, win32::kAccessDenied));
  EXPECT_EQ(platform::os_error_text(std::error_code(EEXIST, std::generic_category())),
            os_error_text(0, win32::kAlreadyExists));
#endif
}

#ifndef _WIN32
TEST(FileOps, PrivateFoldersAreTheUsersAloneWhateverTheUmask) {
  // Under 0277 a plain mkdir with 0700 gives 0500, a folder its owner cannot write to, so an
  // ordinary user could not then make "b" in "a".
  for (const mode_t mask : {0000, 0022, 0277}) {
    test::TempDir tmp;
    fs::create_directory(tmp / "old");
    fs::permissions(tmp / "old", fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    {
      test::ScopedUmask umask(mask);
      EXPECT_EQ(outcome(create_private_folders(tmp / "a" / "b")), "ok");
      EXPECT_EQ(outcome(create_private_folders(tmp / "old")), "ok");
    }
    EXPECT_EQ(test::mode_of(tmp / "a"), 0700u) << mask;
    EXPECT_EQ(test::mode_of(tmp / "a" / "b"), 0700u) << mask;
    EXPECT_EQ(test::mode_of(tmp / "old"), 0700u) << mask;  // narrowed
  }
}
#endif

}  // namespace
}  // namespace ostrel::platform
