/*
 * Runs remove_tree on real folders: a whole tree, a single file and a missing path all count as
 * removed, and a refusal passes on the system's text.
 */
#include "platform/remove_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

TEST(RemoveTree, RemovesFilesFoldersAndLinksButNotTheirTargets) {
  TempDir dir;
  fs::create_directories(dir / "tree" / "a" / "b");
  write_file(dir / "tree" / "a" / "b" / "f.txt", "x");
  write_file(dir / "tree" / "top.txt", "x");
  fs::create_directories(dir / "outside");
  write_file(dir / "outside" / "keep.txt", "keep");
  // The link leads out of the tree, so a removal that followed it would delete keep.txt, read back
  // at the end.
  fs::create_directory_symlink(dir / "outside", dir / "tree" / "link");
  write_file(dir / "file.txt", "x");

  for (const fs::path& p : {dir / "tree", dir / "file.txt", dir / "missing"}) {
    const auto removed = remove_tree(p);
    EXPECT_TRUE(removed.ok()) << p << ": " << (removed ? "" : removed.error());
    // symlink_status does not follow links, so even a dangling link left at p would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  }
  EXPECT_EQ(test::read_file(dir / "outside" / "keep.txt"), "keep");
}

TEST(RemoveTree, FailureCarriesTheSystemError) {
  TempDir dir;
  write_file(dir / "file", "x");
  const auto removed = remove_tree(dir / "file" / "below");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace ostrel::platform
