/*
 * Runs the launch-in-background preference and the data folder lookup against a fresh AppEnv, so
 * no test sees another's files. Files are written straight to disk or through
 * save_launch_in_background, then read back through load_launch_in_background or as raw bytes. The
 * load answers a plain bool, so a missing, damaged or ambiguous file all come out as false. Tests
 * that place prefs.json by hand call data_folder first, because that call creates the folder the
 * file goes into.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/data_folder.h"
#include "app/prefs.h"
#include "app_env.h"
#include "support/os_error_text.h"

namespace ostrel::app {
namespace {

namespace fs = std::filesystem;

TEST(Prefs, MissingFileLoadsFalseAndCreatesTheFolder) {
  AppEnv e;
  EXPECT_FALSE(load_launch_in_background(e.app));
  EXPECT_TRUE(fs::is_directory(e.folder()));
  EXPECT_FALSE(fs::exists(e.file("prefs.json")));
}

TEST(Prefs, ReadingRules) {
  // The outer object counts as a level too: 200 arrays reach depth 201 and are refused, while the
  // 100 below reach 101 and pass. The setting itself is true in both texts, so only the depth can
  // turn the answer to false.
  std::string deep = R"({"launch_in_background":true,"x":)";
  deep += std::string(200, '[') + std::string(200, ']') + "}";
  std::string nested_ok = R"({"launch_in_background":true,"x":)";
  nested_ok += std::string(100, '[') + std::string(100, ']') + "}";
  const std::pair<std::string, bool> cases[] = {
      {R"({"launch_in_background":true})", true},
      {R"({"launch_in_background":false})", false},
      {R"({"launch_in_background":true,"theme":"dark"})", true},
      {R"({"theme":{"a":[1,2,{"b":null}]},"launch_in_background":true})", true},
      {R"({"launch_in_background":true,"launch_in_background":false})", false},
      {R"({"launch_in_background":true,"launch_in_background":true})", false},
      {R"({})", false},
      {R"({"launch_in_background":"true"})", false},
      {R"({"launch_in_background":1})", false},
      {R"({"launch_in_background":null})", false},
      {"[true]", true},
      {"[false]", false},
      {"[]", false},
      {"[true,false]", false},
      {"true", false},
      {"null", false},
      {R"({"launch_in_background":true} x)", false},
      {"{\"launch_in_background\":true}\n", true},
      {" \t\r\n{\"launch_in_background\":true}\r\n\t ", true},
      {R"({"launch_in_background":true)", false},
      {"", false},
      {"garbage", false},
      {"{\"launch_in_background\":true,\"x\":\"\xff\"}", false},  // not UTF-8
      {nested_ok, true},
      {deep, false},  // nested deeper than 128 levels
  };
  AppEnv e;
  ASSERT_TRUE(data_folder(e.app).ok());
  for (const auto& [content, expected] : cases) {
    test::write_file(e.file("prefs.json"), content);
    // The deep case is over 400 characters long, so the message shows just its start.
    EXPECT_EQ(load_launch_in_background(e.app), expected) << content.substr(0, 80);
  }
}

TEST(Prefs, WritesExactCompactBytes) {
  AppEnv e;
  // The text for true is one byte shorter than that for false, so going both ways would show a
  // leftover byte from the earlier content.
  for (bool value : {true, false, true}) {
    save_launch_in_background(e.app, value);
    EXPECT_EQ(test::read_file(e.file("prefs.json")),
              value ? R"({"launch_in_background":true})" : R"({"launch_in_background":false})");
    EXPECT_EQ(load_launch_in_background(e.app), value);
  }
}

TEST(Prefs, ToggleOverUnreadableFileWritesTrue) {
  const std::string unreadable[] = {"not json", "\xff\xfe", R"({"launch_in_background":"yes"})"};
  for (const auto& content : unreadable) {
    AppEnv e;
    ASSERT_TRUE(data_folder(e.app).ok());
    test::write_file(e.file("prefs.json"), content);
    // The load gives false for each of these texts, so the negation saves true.
    save_launch_in_background(e.app, !load_launch_in_background(e.app));
    EXPECT_EQ(test::read_file(e.file("prefs.json")), R"({"launch_in_background":true})");
  }
}

TEST(Prefs, UnusableDataFolderIsSilent) {
  AppEnv e;
  e.block_data_folder();
  EXPECT_FALSE(load_launch_in_background(e.app));
  save_launch_in_background(e.app, true);  // no effect, no failure
  EXPECT_FALSE(load_launch_in_background(e.app));
  // The blocking file must still be empty: the save may not write through to it.
  EXPECT_EQ(test::read_file(e.tmp / "blocker"), "");
}

TEST(DataFolder, IsTheParentOfTheAppFolderThenOstrelApp) {
  AppEnv e;
  auto folder = data_folder(e.app);
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, e.folder());
  EXPECT_TRUE(fs::is_directory(*folder));
  // The folder has a fixed name of its own beside where a folder named by the identifier would be,
  // and that one must not appear.
  EXPECT_FALSE(fs::exists(e.tmp / "data" / e.app.identifier()));

  e.block_data_folder();
  auto blocked = data_folder(e.app);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), test::os_error_text(ENOTDIR, test::win32::kAlreadyExists));
}

}  // namespace
}  // namespace ostrel::app
