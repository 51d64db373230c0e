/*
 * Checks where an application's data folder lands for given environment variables. On Windows each
 * of two functions follows its own variable and otherwise falls back to a system folder; elsewhere
 * XDG_DATA_HOME is followed, then HOME. In both branches the application name becomes the last
 * part of the path, and an unset, empty or relative variable counts as unusable.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/app_data.h"
#include "support/scoped_env.h"

namespace ostrel::platform {
namespace {

#ifdef _WIN32
TEST(AppDataFolder, FollowsAppDataAndLocalAppData) {
  struct Case {
    const char* variable;
    Result<std::filesystem::path> (*folder)(std::string_view);
    const char* other;  // the roaming and the local folder are never taken for each other
  };
  // The same checks run for both functions with the variables swapped.
  for (const Case& c : {Case{"APPDATA", &app_data_folder, "LOCALAPPDATA"},
                        Case{"LOCALAPPDATA", &local_app_data_folder, "APPDATA"}}) {
    SCOPED_TRACE(c.variable);
    test::ScopedEnv env;
    env.set(c.variable, "C:\\x\\Data");
    env.set(c.other, "C:\\y\\Other");
    auto dir = c.folder("com.example.main");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->native(), L"C:\\x\\Data\\com.example.main");

    // Without a usable variable the shell's known folder stands in.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative\\data")}) {
      env.set(c.variable, value);
      auto fallback = c.folder("com.example.main");
      ASSERT_TRUE(fallback.ok()) << fallback.error();
      // The fallback depends on the machine, so only its shape is checked: absolute, ending in the
      // name, and not taken from the other variable, which is still set.
      EXPECT_TRUE(fallback->is_absolute()) << fallback->string();
      EXPECT_EQ(fallback->filename(), "com.example.main");
      EXPECT_EQ(fallback->string().find("C:\\y\\Other"), std::string::npos);
    }
  }
}
#else
TEST(AppDataFolder, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::string expected;
  };
  // An absolute XDG_DATA_HOME is used directly; the other three values lead to .local/share below
  // HOME, here /h.
  const Case cases[] = {
      {"/x/data", "/x/data/com.example.main"},
      {std::nullopt, "/h/.local/share/com.example.main"},
      {"", "/h/.local/share/com.example.main"},
      {"relative/data", "/h/.local/share/com.example.main"},  // relative values are ignored
  };
  for (const auto& c : cases) {
    test::ScopedEnv env;
    env.set("HOME", "/h");
    env.set("XDG_DATA_HOME", c.xdg);
    auto dir = app_data_folder("com.example.main");
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir->string(), c.expected) << c.xdg.value_or("<unset>");
  }
}
#endif

}  // namespace
}  // namespace ostrel::platform
