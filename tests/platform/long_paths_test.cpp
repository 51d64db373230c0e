// Every file operation of the platform layer at paths past MAX_PATH (260 characters), which
// Windows takes only in the "\\?\" form. Wine has no such limit, so there these cases show that
// the long form each operation is given is a correct one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/entry_kind.h"
#include "platform/file_copy.h"
#include "platform/file_io.h"
#include "platform/file_ops.h"
#include "platform/folder_entries.h"
#include "platform/real_path.h"
#include "platform/rename.h"
#include "platform/whole_file.h"
#include "support/os_error_text.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

using test::outcome;

// Five folders of 60 characters: well past 260 wherever the temporary folder is.
fs::path deep(const fs::path& base) {
  fs::path p = base;
  for (char c = 'a'; c < 'f'; ++c) p /= std::string(60, c);
  return p;
}

std::string read_all(const fs::path& path) {
  auto in = InputFile::open(path);
  if (!in) return "error: " + in.error();
  std::vector<std::uint8_t> bytes(in->size());
  auto n = in->read_at(0, bytes);
  if (!n) return "error: " + n.error();
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*n));
}

// MinGW's std::filesystem cannot list or remove folders past the limit: what a failed case leaves
// goes here.
struct Cleanup {
  fs::path path;
  ~Cleanup() { (void)remove_tree(path); }
};

TEST(LongPaths, FileOperationsWorkPastTheOldLimit) {
  test::TempDir tmp;
  const Cleanup cleanup{tmp / std::string(60, 'a')};
  const fs::path folder = deep(tmp.path());
  ASSERT_GT(folder.native().size(), 300u);

  ASSERT_EQ(outcome(create_folders(folder / "sub")), "ok");
  ASSERT_EQ(outcome(create_folders(folder / "sub")), "ok");  // there already
  {
    auto out = OutputFile::create(folder / "written.bin");
    ASSERT_TRUE(out.ok()) << out.error();
    const std::string data = "streamed";
    ASSERT_EQ(outcome(out->write(
                  std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))),
              "ok");
    ASSERT_EQ(outcome(out->close()), "ok");
  }
  EXPECT_EQ(read_all(folder / "written.bin"), "streamed");

  ASSERT_EQ(outcome(replace_file(folder / "state.json", "{}")), "ok");
  ASSERT_EQ(outcome(replace_file(folder / "state.json", "{\"a\":1}")), "ok");
  auto whole = read_whole_file(folder / "state.json");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(*whole, "{\"a\":1}");

  ASSERT_EQ(outcome(platform::copy_file(folder / "written.bin", folder / "sub" / "copy.bin")),
            "ok");
  EXPECT_EQ(read_all(folder / "sub" / "copy.bin"), "streamed");
  ASSERT_EQ(outcome(rename_new(folder / "sub", folder / "renamed")), "ok");

  auto kind = entry_kind(folder / "renamed");
  ASSERT_TRUE(kind.ok()) << kind.error();
  EXPECT_EQ(*kind, EntryKind::Folder);
  kind = target_kind(folder / "renamed" / "copy.bin");
  ASSERT_TRUE(kind.ok()) << kind.error();
  EXPECT_EQ(*kind, EntryKind::File);

  auto entries = folder_entries(folder, ListingFailure::Stop);
  ASSERT_TRUE(entries.ok()) << entries.error();
  EXPECT_EQ(entries->size(), 3u);

  // Wine names an open file in a buffer of MAX_PATH characters and fails past it (Windows does
  // not), so a long path resolves there only on the other systems.
  if (!test::running_under_wine()) {
    auto real = real_path(folder / "renamed" / ".." / "written.bin");
    ASSERT_TRUE(real.ok()) << real.error();
    EXPECT_EQ(real->filename(), "written.bin");
    EXPECT_EQ(read_all(*real), "streamed");
  }

  ASSERT_EQ(outcome(remove_file(folder / "written.bin")), "ok");
  EXPECT_FALSE(fs::exists(folder / "written.bin"));
  // The whole tree, from a folder whose own path is short.
  ASSERT_EQ(outcome(remove_tree(tmp / std::string(60, 'a'))), "ok");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The long form is literal: a "/" or a ".." in it would name something else, so what the caller
// wrote is normalised first, as the system does for the short form.
TEST(LongPaths, OtherSeparatorsAndDotsInALongPath) {
  test::TempDir tmp;
  const Cleanup cleanup{tmp / std::string(60, 'a')};
  const fs::path folder = deep(tmp.path());
  ASSERT_EQ(outcome(create_folders(folder)), "ok");
  fs::create_directories(tmp / "up");  // POSIX goes through it for ".."
  const fs::path odd(tmp.path().string() + "/up/../" +
                     fs::relative(folder, tmp.path()).generic_string() + "/./x.txt");
  ASSERT_GT(odd.native().size(), 300u);
  {
    auto out = OutputFile::create(odd);
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_EQ(outcome(out->close()), "ok");
  }
  EXPECT_TRUE(fs::exists(folder / "x.txt"));
  auto kind = entry_kind(odd);
  ASSERT_TRUE(kind.ok()) << kind.error();
  EXPECT_EQ(*kind, EntryKind::File);
  EXPECT_EQ(outcome(remove_file(odd)), "ok");
  EXPECT_FALSE(fs::exists(folder / "x.txt"));
}

}  // namespace
}  // namespace ostrel::platform
