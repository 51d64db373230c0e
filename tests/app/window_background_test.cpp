// The background kept for each window between starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/window_background.h"
#include "support/temp_dir.h"

namespace ostrel::app {
namespace {

namespace fs = std::filesystem;
using shell::Colour;

// In decimal this is 33, 32, 31, the same colour that one case below writes as an array, which is
// refused.
constexpr Colour kDark{0x21, 0x20, 0x1f};
constexpr Colour kLight{0xea, 0xe9, 0xe5};

TEST(WindowBackgroundFile, ReadsTheColourKeptForTheWindowAndNothingElse) {
  test::TempDir tmp;
  const fs::path file = tmp / "window_background.json";
  EXPECT_EQ(load_window_background(file, "main"), std::nullopt) << "no file";

  // Upper and lower case hex digits are both read. Text after the closing brace spoils the whole
  // file, even though the entry before it is valid. Every failure gives the same empty result, so
  // a caller can't tell a damaged file from one without an entry.
  const std::pair<std::string, std::optional<Colour>> cases[] = {
      {R"({"main":"#21201f"})", kDark},
      {R"({"other":"#eae9e5","main":"#EAE9E5"})", kLight},
      {R"({"other":"#eae9e5"})", std::nullopt},
      {R"({"main":null})", std::nullopt},
      {R"({"main":"dark"})", std::nullopt},
      {R"({"main":[33,32,31]})", std::nullopt},
      {R"(["#21201f"])", std::nullopt},
      {R"({"main":"#21201f"} x)", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& [content, expected] : cases) {
    test::write_file(file, content);
    EXPECT_EQ(load_window_background(file, "main"), expected) << content;
  }
}

TEST(WindowBackgroundFile, KeepsAndForgetsOneWindowsColour) {
  test::TempDir tmp;
  // Neither of the two folders above the file exists yet, so the first real save has to create
  // both.
  const fs::path file = tmp / "local" / "studio.test.main" / "window_background.json";

  // Following the system with nothing kept writes nothing, as at every start of such a page.
  ASSERT_TRUE(save_window_background(file, "main", std::nullopt).ok());
  EXPECT_FALSE(fs::exists(file));

  // The folder is made when needed.
  ASSERT_TRUE(save_window_background(file, "main", kDark).ok());
  EXPECT_EQ(test::read_file(file), R"({"main":"#21201f"})");
  EXPECT_EQ(load_window_background(file, "main"), kDark);

  // Another window's entry stays through changes and removals of this one's.
  test::write_file(file, R"({"main":"#21201f","other":"#123456"})");
  ASSERT_TRUE(save_window_background(file, "main", kLight).ok());
  EXPECT_EQ(test::read_file(file), R"({"main":"#eae9e5","other":"#123456"})");
  // An empty colour removes this window's key from the object; it doesn't store null or delete the
  // file while another entry remains.
  ASSERT_TRUE(save_window_background(file, "main", std::nullopt).ok());
  EXPECT_EQ(test::read_file(file), R"({"other":"#123456"})");
  EXPECT_EQ(load_window_background(file, "main"), std::nullopt);
}

TEST(WindowBackgroundFile, AnUnreadableFileIsReplacedByTheNextChoice) {
  test::TempDir tmp;
  const fs::path file = tmp / "window_background.json";
  // Nothing can be kept from text that doesn't parse, so the save starts from an empty object and
  // still succeeds.
  test::write_file(file, "{not json");
  ASSERT_TRUE(save_window_background(file, "main", kDark).ok());
  EXPECT_EQ(test::read_file(file), R"({"main":"#21201f"})");
}

TEST(WindowBackgroundFile, AFailedWriteIsReported) {
  test::TempDir tmp;
  // The would-be folder is a plain file.
  test::write_file(tmp / "blocker", "");
  // No folder can be made below a plain file, so the save fails on every platform, and the failure
  // comes back as a result with a text.
  auto saved = save_window_background(tmp / "blocker" / "window_background.json", "main", kDark);
  ASSERT_FALSE(saved.ok());
  EXPECT_FALSE(saved.error().empty());
}

}  // namespace
}  // namespace ostrel::app
