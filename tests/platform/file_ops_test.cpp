#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_ops.h"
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

}  // namespace
}  // namespace ostrel::platform
