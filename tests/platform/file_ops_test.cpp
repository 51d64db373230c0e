#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_ops.h"
#include "support/scoped_umask.h"
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

std::string outcome(const Result<void>& r) { return r ? "ok" : r.error(); }

TEST(FileOps, CreateFoldersAndRemoveFile) {
  test::TempDir tmp;
  test::write_file(tmp / "file", "x");
  fs::create_directory(tmp / "folder");

  EXPECT_EQ(outcome(create_folders(tmp / "a" / "b" / "c")), "ok");
  EXPECT_TRUE(fs::is_directory(tmp / "a" / "b" / "c"));
  EXPECT_EQ(outcome(create_folders(tmp / "a" / "b")), "ok");  // already there
  EXPECT_EQ(outcome(create_folders(tmp / "file" / "sub")), "Not a directory (os error 20)");
  EXPECT_EQ(outcome(create_folders(tmp / "file")), "File exists (os error 17)");

  EXPECT_EQ(outcome(remove_file(tmp / "file")), "ok");
  EXPECT_FALSE(fs::exists(tmp / "file"));
  EXPECT_EQ(outcome(remove_file(tmp / "file")), "No such file or directory (os error 2)");
  EXPECT_EQ(outcome(remove_file(tmp / "folder")), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

TEST(FileOps, RemoveTree) {
  test::TempDir tmp;
  const auto tree = tmp / "tree";
  fs::create_directories(tree / "a" / "b");
  test::write_file(tree / "a" / "b" / "file", "x");
  test::write_file(tree / "top", "x");
  fs::create_directory(tmp / "outside");
  test::write_file(tmp / "outside" / "kept", "x");
  fs::create_directory_symlink(tmp / "outside", tree / "link");
  fs::create_directory_symlink(tmp / "outside", tmp / "link");
  test::write_file(tmp / "file", "x");

  EXPECT_EQ(outcome(remove_tree(tree)), "ok");
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(outcome(remove_tree(tmp / "link")), "ok");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "link")));
  EXPECT_TRUE(fs::exists(tmp / "outside" / "kept")) << "links are removed, never followed";

  // However the path ends, a link is what goes.
  for (const char* ending : {"/", "//"}) {
    fs::create_directory_symlink(tmp / "outside", tmp / "link");
    EXPECT_EQ(outcome(remove_tree((tmp / "link").string() + ending)), "ok") << ending;
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "link"))) << ending;
    EXPECT_TRUE(fs::exists(tmp / "outside" / "kept")) << ending;
  }

  EXPECT_EQ(outcome(remove_tree(tree)), "No such file or directory (os error 2)");
  EXPECT_EQ(outcome(remove_tree(tmp / "file")), "Not a directory (os error 20)");
  EXPECT_TRUE(fs::exists(tmp / "file"));
}

TEST(FileOps, PrivateFoldersAreTheUsersAloneWhateverTheUmask) {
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

}  // namespace
}  // namespace ostrel::platform
