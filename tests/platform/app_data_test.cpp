#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/app_data.h"
#include "support/scoped_env.h"

namespace ostrel::platform {
namespace {

#ifdef _WIN32
TEST(AppDataFolder, FollowsAppData) {
  test::ScopedEnv env;
  env.set("APPDATA", "C:\\x\\Roaming");
  auto dir = app_data_folder("com.example.main");
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(dir->native(), L"C:\\x\\Roaming\\com.example.main");

  // Without a usable variable the shell's roaming folder stands in.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative\\data")}) {
    env.set("APPDATA", value);
    auto fallback = app_data_folder("com.example.main");
    ASSERT_TRUE(fallback.ok()) << fallback.error();
    EXPECT_TRUE(fallback->is_absolute()) << fallback->string();
    EXPECT_EQ(fallback->filename(), "com.example.main");
  }
}
#else
TEST(AppDataFolder, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::string expected;
  };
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
