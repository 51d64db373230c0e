// Private folders in a shared folder, the exclusive creation of files in them, and the cleanup
// that removes what killed runs left there.

#include "platform/private_folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/download_folder.h"
#include "platform/file_io.h"
#include "support/links.h"
#include "support/os_error_text.h"
#include "support/planted.h"
#include "support/scoped_env.h"
#ifndef _WIN32
#include "support/scoped_umask.h"
#endif
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using test::Planted;
using test::read_file;
using test::write_file;

constexpr const char* kPrefix = "ostrel-download-";

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

#ifndef _WIN32
// A folder as /tmp is: anyone may add entries, only their owners may remove them.
void make_shared(const fs::path& folder) {
  fs::create_directories(folder);
  ::chmod(folder.parent_path().c_str(), 0755);
  ::chmod(folder.c_str(), 01777);
}
#else
void make_shared(const fs::path& folder) { fs::create_directories(folder); }
#endif

TEST(PrivateFolder, IsNewPrivateAndGoesWithItsContent) {
  test::TempDir dir;
  fs::path first_path;
  {
    auto make = [&] {
#ifndef _WIN32
      test::ScopedUmask umask(0777);  // takes every bit away from what mkdir asks for
#endif
      return PrivateFolder::create(dir.path(), kPrefix);
    };
    auto first = make();
    auto second = make();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    first_path = first->path();
    EXPECT_NE(first_path, second->path());
    EXPECT_EQ(first_path.parent_path(), dir.path());
    EXPECT_TRUE(first_path.filename().string().starts_with(kPrefix)) << first_path;
#ifndef _WIN32
    EXPECT_EQ(test::mode_of(first_path), 0700u);
#endif
    fs::create_directories(first_path / "package_extracted" / "a");
    write_file(first_path / "package_extracted" / "a" / "b", "b");
    write_file(first_path / "package", "partial");

    // Moved, it goes once, with its last owner.
    PrivateFolder moved = std::move(*first);
    EXPECT_EQ(moved.path(), first_path);
  }
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_TRUE(names_in(dir.path()).empty());

  // Kept, it stays for a program that runs from it.
  fs::path kept_path;
  {
    auto kept = PrivateFolder::create(dir.path(), kPrefix);
    ASSERT_TRUE(kept) << kept.error();
    kept_path = kept->path();
    write_file(kept_path / "setup.exe", "setup");
    kept->keep();
  }
  EXPECT_EQ(read_file(kept_path / "setup.exe"), "setup");
}

TEST(PrivateFolder, NewFilesAreCreatedOnlyWhereNothingIs) {
  test::TempDir dir;
  write_file(dir / "precious", "mine");
  write_file(dir / "there", "planted");
  // Wine makes no links, so there only the planted file shows the refusal.
  const bool links = test::file_link(dir / "precious", dir / "link") &&
                     test::file_link(dir / "nowhere", dir / "dangling");

  auto made = OutputFile::create_new(dir / "new");
  ASSERT_TRUE(made) << made.error();
  const std::string data = "data";
  ASSERT_TRUE(made->write(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), 4)));
  ASSERT_TRUE(made->close());
  EXPECT_EQ(read_file(dir / "new"), "data");
#ifndef _WIN32
  EXPECT_EQ(test::mode_of(dir / "new"), 0600u);
#endif

  std::vector<std::string> taken = {"there", "new"};
  if (links) taken.insert(taken.end(), {"link", "dangling"});
  for (const auto& name : taken) {
    auto again = OutputFile::create_new(dir / name);
    ASSERT_FALSE(again) << name;
    EXPECT_EQ(again.error(), test::os_error_text(EEXIST, test::win32::kFileExists)) << name;
  }
  EXPECT_EQ(read_file(dir / "precious"), "mine");
  EXPECT_EQ(read_file(dir / "there"), "planted");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// What a killed run left goes; what a running download holds, and whatever is not a folder of this
// user's own, stays (a link is never followed into what it leads to).
TEST(PrivateFolder, ACleanupRemovesOnlyAbandonedFoldersOfOurOwn) {
  test::TempDir dir;
  const fs::path shared = dir / "Temp";
  make_shared(shared);
  fs::create_directories(dir / "precious");
  write_file(dir / "precious" / "file", "mine");

  // Left by killed runs: an empty download, a partial one with half an extraction.
  fs::create_directories(shared / "ostrel-download-Ab12Cd");
  write_file(shared / "ostrel-download-Ab12Cd" / "package", "");
  fs::create_directories(shared / "ostrel-download-Zz99Yy" / "package_extracted" / "T.plugin");
  write_file(shared / "ostrel-download-Zz99Yy" / "package", "PK\x03\x04 half");
  write_file(shared / "ostrel-download-Zz99Yy" / "package_extracted" / "T.plugin" / "x", "x");
  // A setup program's folder, kept when its update started.
  auto kept = PrivateFolder::create(shared, kPrefix);
  ASSERT_TRUE(kept) << kept.error();
  const std::string kept_name = kept->path().filename().string();
  write_file(kept->path() / "Ostrel-update-setup.exe", "setup");
  kept->keep();
  // A download under way.
  auto live = PrivateFolder::create(shared, kPrefix);
  ASSERT_TRUE(live) << live.error();
  write_file(live->path() / "package", "arriving");
  // Not ours: another name, and what another user put there under our prefix.
  write_file(shared / "other.zxp", "other");
  std::vector<Planted> theirs = {
      {Planted::Kind::Folder, shared / "ostrel-download-theirs", "", 0777},
      {Planted::Kind::File, shared / "ostrel-download-theirs" / "package", "theirs", 0666},
      {Planted::Kind::File, shared / "ostrel-download-file", "a file", 0666},
      {Planted::Kind::Link, shared / "ostrel-download-link", (dir / "precious").string()},
  };
  const bool another_user = test::plant(theirs);

  EXPECT_TRUE(remove_abandoned_private_folders(shared, kPrefix));

  std::set<std::string> left = {live->path().filename().string(), "other.zxp",
                                "ostrel-download-file"};
  if (test::entry_exists(shared / "ostrel-download-link")) left.insert("ostrel-download-link");
  // This user's own folder under the prefix goes whatever its mode; another user's stays.
  if (another_user) left.insert("ostrel-download-theirs");
  EXPECT_EQ(names_in(shared), left);
  EXPECT_FALSE(fs::exists(shared / kept_name));
  EXPECT_EQ(read_file(live->path() / "package"), "arriving");
  EXPECT_EQ(read_file(dir / "precious" / "file"), "mine");
  if (another_user) {
    EXPECT_EQ(read_file(shared / "ostrel-download-theirs" / "package"), "theirs");
  }
}

// On Windows a program that runs from a kept folder (a setup program) keeps its file open, and
// with it the folder; the folder goes at a cleanup after the program has ended. Elsewhere an open
// file keeps nothing.
TEST(PrivateFolder, AFolderWhoseFileIsStillOpenGoesAtALaterCleanup) {
  test::TempDir dir;
  fs::path kept_path;
  std::optional<OutputFile> running;
  {
    auto kept = PrivateFolder::create(dir.path(), kPrefix);
    ASSERT_TRUE(kept) << kept.error();
    kept_path = kept->path();
    auto file = OutputFile::create_new(kept_path / "Ostrel-update-setup.exe");
    ASSERT_TRUE(file) << file.error();
    running.emplace(std::move(*file));
    kept->keep();
  }
#ifdef _WIN32
  EXPECT_FALSE(remove_abandoned_private_folders(dir.path(), kPrefix));
  EXPECT_TRUE(fs::exists(kept_path));
  running.reset();
#endif
  EXPECT_TRUE(remove_abandoned_private_folders(dir.path(), kPrefix));
  EXPECT_FALSE(fs::exists(kept_path));
}

// The download folders live in the temporary folder and the start's cleanup finds them there.
TEST(PrivateFolder, DownloadFoldersAreCleanedUpInTheTemporaryFolder) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.set_temp_folder((dir / "Temp").string());
  fs::create_directories(dir / "Temp");
  auto download = new_download_folder();
  ASSERT_TRUE(download) << download.error();
  EXPECT_EQ(download->path().parent_path(), dir / "Temp");
  fs::path abandoned = download->path();
  write_file(abandoned / "package", "");
  download->keep();  // as a killed run leaves it

  remove_abandoned_download_folders();
  EXPECT_FALSE(fs::exists(abandoned));
}

}  // namespace
}  // namespace ostrel::platform
