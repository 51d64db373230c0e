#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/file_copy.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

TEST(CopyFile, ReplacesTargetWithContentTimeAndMode) {
  TempDir dir;
  const std::string content(3 * 1024 * 1024 + 17, 'q');
  write_file(dir / "src.bin", content);
  write_file(dir / "dst.bin", std::string(5 * 1024 * 1024, 'z'));
  fs::permissions(dir / "src.bin",
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
  fs::permissions(dir / "dst.bin", fs::perms::owner_all | fs::perms::others_write);
  const auto when =
      fs::file_time_type(std::chrono::seconds(1'400'000'000) + std::chrono::nanoseconds(123));
  fs::last_write_time(dir / "src.bin", when);

  ASSERT_TRUE(platform::copy_file(dir / "src.bin", dir / "dst.bin").ok());

  EXPECT_EQ(read_file(dir / "dst.bin"), content);
  EXPECT_EQ(fs::last_write_time(dir / "dst.bin"), when);
  EXPECT_EQ(fs::status(dir / "dst.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
}

TEST(CopyFile, FailuresCarryTheSystemText) {
  TempDir dir;
  write_file(dir / "a", "keep me");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    fs::path from, to;
    const char* text;
  };
  const Case cases[] = {
      {"missing source", dir / "none", dir / "b", "No such file or directory (os error 2)"},
      {"source is a folder", dir / "folder", dir / "b", "Invalid argument (os error 22)"},
      {"target folder missing", dir / "a", dir / "no" / "b",
       "No such file or directory (os error 2)"},
      {"target is a folder", dir / "a", dir / "folder", "Is a directory (os error 21)"},
      {"onto itself", dir / "a", dir / "." / "a", "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    auto r = platform::copy_file(c.from, c.to);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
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
  };
  const Case cases[] = {
      {"to a file", dir / "theirs"},   {"to a missing file", dir / "would-be-made"},
      {"to a folder", dir / "folder"}, {"to itself", dir / "dst"},
      {"to the source", dir / "src"},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "dst");
    fs::create_symlink(c.leads_to, dir / "dst");
    auto r = platform::copy_file(dir / "src", dir / "dst");
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "dst"))) << c.name;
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
  ASSERT_TRUE(platform::copy_file(dir / "empty", dir / "old").ok());
  EXPECT_EQ(read_file(dir / "old"), "");
}

}  // namespace
}  // namespace ostrel::test
