/*
 * Builds small real trees in temporary folders and checks how a plugin bundle is found in an
 * unpacked folder and how a folder tree is copied. Both functions return a result that holds
 * either success or an error text, so the tests look at ok() first and then at the value or the
 * exact message. Copy tests also read the destination back from disk, after failures too, since a
 * failed copy can leave a folder behind. Expected system messages come mostly from a helper given
 * a POSIX code and a Windows code.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

#include "support/broken_listing.h"
#include "support/file_times.h"
#include "support/links.h"
#include "support/os_error_text.h"
#include "support/temp_dir.h"
#include "tools/unpack.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using tools::copy_folder;
using tools::find_plugin_bundle;

// --- find_plugin_bundle ---------------------------------------------------------------------

struct BundleCase {
  const char* label;
  // Created before the files, with missing parents, so a nested path such as inner/Tool.plugin
  // works as one entry.
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::set<std::string> accepted;  // empty: no bundle
};

TEST(FindPluginBundle, PicksATopLevelEntryWithTheExactExtension) {
  const BundleCase cases[] = {
      {"bundle folder", {"Tool.plugin", "docs"}, {"readme.txt"}, {"Tool.plugin"}},
      {"bundle as a file", {}, {"Tool.plugin"}, {"Tool.plugin"}},
      {"two bundles, either", {"A.plugin", "B.plugin"}, {"x.txt"}, {"A.plugin", "B.plugin"}},
      {"several dots", {"My.Tool.v2.plugin"}, {}, {"My.Tool.v2.plugin"}},
      {"other case of the extension", {"Tool.PLUGIN"}, {}, {}},
      {"nothing before the point", {".plugin"}, {}, {}},
      {"only nested deeper", {"inner", "inner/Tool.plugin"}, {}, {}},
      {"extension in the middle", {"Tool.plugin.bak"}, {}, {}},
      {"empty folder", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const auto& f : c.folders) fs::create_directories(dir / f);
    for (const auto& f : c.files) put_file(dir / f, "x");
    const auto r = find_plugin_bundle(dir.path());
    // An empty set stands for an expected failure, so a new case without accepted names checks the
    // error text and not a path.
    if (c.accepted.empty()) {
      // ASSERT leaves the whole test, so a failure here also skips the cases after it in the
      // table.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "No .plugin folder found in zip");
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      // The result has to be the full path directly below the searched folder, not just the
      // entry's name.
      EXPECT_EQ(r->parent_path(), dir.path());
      // Directory order is unspecified, so with A.plugin and B.plugin present either one passes.
      EXPECT_TRUE(c.accepted.contains(r->filename().string())) << *r;
    }
  }
}

TEST(FindPluginBundle, MissingFolderGivesTheSystemText) {
  TempDir dir;
  const auto r = find_plugin_bundle(dir / "nope");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), os_error_text(ENOENT, win32::kPathNotFound));
}

#ifdef OSTREL_BROKEN_LISTING
TEST(FindPluginBundle, ListingThatBreaksOffGivesTheSystemText) {
  TempDir dir;
  put_file(dir / "a.txt", "x");
  put_file(dir / "b.txt", "x");
  put_file(dir / "c.txt", "x");
  // None of the three files is a bundle, so the search can't succeed before the listing breaks
  // off.
  BrokenListing broken(dir.path(), 1, std::numeric_limits<int>::max());
  const auto r = find_plugin_bundle(dir.path());
  // Shows that the listing really stopped after one of the three entries; otherwise the error
  // below could come from elsewhere.
  ASSERT_EQ(broken.delivered(), 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Input/output error (os error 5)");
}
#endif

// --- copy_folder ----------------------------------------------------------------------------

TEST(CopyFolder, CopiesTheTreeIntoANewDestination) {
  TempDir dir;
  put_file(dir / "src/Contents/Info.plist", "plist");
  put_file(dir / "src/Contents/MacOS/tool", "binary");
  put_file(dir / "src/top.txt", "top");
  // No file lies below this folder, so it reaches the destination only if folders are copied in
  // their own right.
  fs::create_directories(dir / "src/Empty");
  // Mode 0740 is not what a newly created file normally gets, so the check below fails if the mode
  // isn't carried over.
  fs::permissions(dir / "src/Contents/MacOS/tool", fs::perms::owner_all | fs::perms::group_read);
  const std::int64_t old_time = 1'600'000'000'123'456'700;
  // Set after the file is written, since writing would replace the time.
  set_modified_time(dir / "src/top.txt", old_time);

  // Neither deep nor deep/new exists yet, so the copy has to make the missing parents too.
  const auto r = copy_folder(dir / "src", dir / "deep/new/dest");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(dir / "deep/new/dest/Contents/Info.plist"), "plist");
  EXPECT_EQ(read_file(dir / "deep/new/dest/Contents/MacOS/tool"), "binary");
  EXPECT_EQ(read_file(dir / "deep/new/dest/top.txt"), "top");
  EXPECT_TRUE(fs::is_directory(dir / "deep/new/dest/Empty"));
#ifndef _WIN32  // Windows has no mode bits
  EXPECT_EQ(fs::status(dir / "deep/new/dest/Contents/MacOS/tool").permissions(),
            fs::perms::owner_all | fs::perms::group_read);
#endif
  EXPECT_EQ(modified_time(dir / "deep/new/dest/top.txt"), old_time);
}

TEST(CopyFolder, ReplacesSameNamesAndKeepsFilesOnlyTheDestinationHas) {
  TempDir dir;
  put_file(dir / "src/a.txt", "new a");
  put_file(dir / "src/sub/b.txt", "new b");
  // At 23 bytes against 5 for the new text, this would leave a visible tail if the copy overwrote
  // without truncating.
  put_file(dir / "dst/a.txt", "old a, which was longer");
  put_file(dir / "dst/sub/b.txt", "old b");
  put_file(dir / "dst/sub/keep.txt", "kept");
  put_file(dir / "dst/keep.txt", "kept too");

  const auto r = copy_folder(dir / "src", dir / "dst");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(dir / "dst/a.txt"), "new a");
  EXPECT_EQ(read_file(dir / "dst/sub/b.txt"), "new b");
  EXPECT_EQ(read_file(dir / "dst/sub/keep.txt"), "kept");
  EXPECT_EQ(read_file(dir / "dst/keep.txt"), "kept too");
}

TEST(CopyFolder, LinkToAFileIsCopiedAsAFile) {
  TempDir dir;
  // The target lies outside src, so its content can reach dst only through the link.
  put_file(dir / "target.txt", "through the link");
  fs::create_directories(dir / "src");
  if (!file_link(dir / "target.txt", dir / "src/link.txt")) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  const auto r = copy_folder(dir / "src", dir / "dst");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(is_link(dir / "dst/link.txt"));
  EXPECT_EQ(read_file(dir / "dst/link.txt"), "through the link");
}

// A link to a folder is copied like any other non-folder, as a file: the copy fails on it, and
// nothing of the folder it leads to is copied.
TEST(CopyFolder, LinkToAFolderIsNotWalkedInto) {
  TempDir dir;
  put_file(dir / "elsewhere/inner.txt", "not part of the bundle");
  put_file(dir / "src/a.txt", "a");
#ifdef _WIN32
  // Wine 8 makes no links itself, but shows one the Unix side made as a reparse point, which
  // MinGW's std::filesystem follows as Windows' links. Wine would remove the link's target rather
  // than the link, so the link goes the Unix way.
  struct UnixLink {
    fs::path path;
    // Declared after dir, the object is destroyed before it, so the link is gone when the
    // temporary folder is cleaned up, also after a skip or a failed ASSERT.
    ~UnixLink() { remove_unix_link(path); }
  } const made{dir / "src/link"};
  const bool linked = running_under_wine() ? unix_link(dir / "elsewhere", dir / "src/link")
                                           : folder_link(dir / "elsewhere", dir / "src/link");
#else
  const bool linked = folder_link(dir / "elsewhere", dir / "src/link");
#endif
  if (!linked) GTEST_SKIP() << "this system makes no symbolic links";

  const auto r = copy_folder(dir / "src", dir / "dst");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), os_error_text(EINVAL, win32::kAccessDenied));
  EXPECT_FALSE(fs::exists(dir / "dst/link/inner.txt"));
  // is_directory follows links, so this also fails if the link itself was recreated in dst.
  EXPECT_FALSE(fs::is_directory(dir / "dst/link"));
  EXPECT_EQ(read_file(dir / "elsewhere/inner.txt"), "not part of the bundle");
}

TEST(CopyFolder, FailuresGiveTheSystemText) {
  struct Case {
    const char* label;
    // Gets the root of a fresh temporary folder and sets up what src and the destination's parent
    // look like.
    std::function<void(const fs::path&)> prepare;
    std::string error;
    // True where the fault lies in the source: the destination is made before the source is
    // listed, and it stays after the failure.
    bool dest_created;
  };
  const Case cases[] = {
      // A bundle found as a file fails when it is listed; the destination stays.
      {"source is a file", [](auto d) { put_file(d / "src", "not a folder"); },
       os_error_text(ENOTDIR, running_under_wine() ? win32::kInvalidName : win32::kDirectory),
       true},
      {"source missing", [](auto) {}, os_error_text(ENOENT, win32::kPathNotFound), true},
      {"destination below a file",
       [](auto d) {
         fs::create_directories(d / "src");
         // A regular file where a parent folder is needed, so blocker/dst can't be created.
         put_file(d / "blocker", "x");
       },
       os_error_text(ENOTDIR, win32::kAlreadyExists), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.prepare(dir.path());
    // The destination is chosen by the label's text, so rewording that label in the table means
    // changing it here as well.
    const fs::path dest =
        std::string(c.label) == "destination below a file" ? dir / "blocker/dst" : dir / "dst";
    const auto r = copy_folder(dir / "src", dest);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    // For blocker/dst this gives false and doesn't throw, as a path below a file counts as not
    // found.
    EXPECT_EQ(fs::is_directory(dest), c.dest_created);
  }
}

}  // namespace
}  // namespace ostrel::test
