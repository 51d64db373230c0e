/*
 * Checks the permissions and upkeep of the folder that holds the user's files. Saving must give
 * private modes whatever the process's umask, opening a folder that others can read must narrow
 * it, and opening must also clear out old temporary files while leaving recent ones alone.
 */
#include "app/data_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/identity.h"
#include "app/prefs.h"
#include "app_env.h"
#include "support/scoped_umask.h"

namespace ostrel::app {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, IdentityAndItsKeyAreTheUsersAloneWhateverTheUmask) {
  // The last mask strips the owner's write bit too: a folder asked for with 0700 would come out as
  // 0500 and a file with 0600 as 0400. Passing therefore takes more than giving the right mode at
  // creation.
  for (const mode_t mask : {0000, 0022, 0277}) {
    AppEnv e;
    // The key lives under the configuration folder, apart from the identity file it protects.
    const fs::path key_folder = e.tmp / "config" / "Ostrel";
    {
      test::ScopedUmask umask(mask);
      ASSERT_TRUE(save_user_identity_command(e.app, {"7", "me@example.com", "secret"}).ok());
      save_launch_in_background(e.app, true);
    }
    EXPECT_EQ(test::mode_of(e.folder()), 0700u) << mask;
    EXPECT_EQ(test::mode_of(e.folder().parent_path()), 0700u) << mask;
    EXPECT_EQ(test::mode_of(e.file("duvuv.json")), 0600u) << mask;
    EXPECT_EQ(test::mode_of(e.file("prefs.json")), 0600u) << mask;
    EXPECT_EQ(test::mode_of(key_folder), 0700u) << mask;
    EXPECT_EQ(test::mode_of(key_folder / "token.key"), 0600u) << mask;
    EXPECT_EQ(read_identity_file(e.app).value().email, "me@example.com");
  }
}

TEST(DataFolder, FolderOpenToOthersIsNarrowed) {
  AppEnv e;
  fs::create_directories(e.folder());
  fs::permissions(e.folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(data_folder(e.app).ok());
  EXPECT_EQ(test::mode_of(e.folder()), 0700u);
}

TEST(DataFolder, OpeningItRemovesTemporariesThatInterruptedWritesLeft) {
  AppEnv e;
  fs::create_directories(e.folder());
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const char* name : {".duvuv.json.k3j4h5g6f7d8.tmp", ".void.json.000000000001.tmp"}) {
    test::write_file(e.file(name), std::string(100'000, '{'));
    // The time is set after writing, since the write itself would make the file look new.
    fs::last_write_time(e.file(name), long_ago);
  }
  // A fresh temporary may belong to a write still in progress, so removing it could break that
  // write.
  test::write_file(e.file(".prefs.json.abcdefabcdef.tmp"), "{\"launch_in_b");  // just begun

  // The read fails because no identity was saved, but it opens the data folder on the way, and
  // that triggers the clean-up.
  EXPECT_FALSE(read_identity_file(e.app).ok());

  EXPECT_FALSE(fs::exists(e.file(".duvuv.json.k3j4h5g6f7d8.tmp")));
  EXPECT_FALSE(fs::exists(e.file(".void.json.000000000001.tmp")));
  EXPECT_TRUE(fs::exists(e.file(".prefs.json.abcdefabcdef.tmp")));
}

}  // namespace
}  // namespace ostrel::app
