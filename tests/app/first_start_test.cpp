// A first start is told by the data folder that every start leaves behind.

#include "app/first_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/prefs.h"
#include "app_env.h"

namespace ostrel::app {
namespace {

namespace fs = std::filesystem;

TEST(FirstStart, OnlyAStartWithoutTheDataFolderIsTheFirst) {
  struct Case {
    const char* name;
    std::function<void(AppEnv&)> before;
    bool first;
  };
  const Case cases[] = {
      {"nothing there", [](AppEnv&) {}, true},
      {"only the maker's folder",
       [](AppEnv& e) { fs::create_directories(e.folder().parent_path()); }, true},
      // Earlier versions wrote nothing until the user chose something, but made the folder.
      {"an earlier start's empty folder", [](AppEnv& e) { fs::create_directories(e.folder()); },
       false},
      {"preferences", [](AppEnv& e) { save_launch_in_background(e.app, false); }, false},
      {"a file in the folder's place",
       [](AppEnv& e) {
         fs::create_directories(e.folder().parent_path());
         test::write_file(e.folder(), "");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppEnv e;
    c.before(e);
    EXPECT_EQ(take_first_start(e.app), c.first);
    // The first start leaves the folder, so no later start is taken for one.
    if (c.first) {
      EXPECT_TRUE(fs::is_directory(e.folder()));
    }
    EXPECT_FALSE(take_first_start(e.app));
  }
}

TEST(FirstStart, AFolderThatCannotBeMadeMakesNoStartTheFirst) {
  AppEnv e;
  e.block_data_folder();
  EXPECT_FALSE(take_first_start(e.app));
  EXPECT_FALSE(take_first_start(e.app));
}

}  // namespace
}  // namespace ostrel::app
