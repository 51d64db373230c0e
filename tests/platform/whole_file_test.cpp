#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/whole_file.h"
#include "support/os_error_text.h"
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using test::os_error_text;
namespace win32 = test::win32;

std::size_t entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(WholeFile, ReplaceCreatesAndOverwritesLeavingNoTemporaryFile) {
  test::TempDir tmp;
  const auto file = tmp / "state.json";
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
  EXPECT_EQ(entries(tmp.path()), 3u);
}

}  // namespace
}  // namespace ostrel::platform
