// Start-on-login registration as an XDG autostart entry.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/autostart.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using ostrel::platform::Autostart;
using ostrel::platform::SwitchOff;

namespace {

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  fs::path entry() const { return temp_ / "autostart" / "Ostrel.desktop"; }
  ostrel::test::TempDir temp_;
};

TEST_F(AutostartTest, EnableWritesAnEntryThatStartsWithTheLaunchArgument) {
  Autostart autostart("Ostrel", {"--autostart"});
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);

  std::string text = ostrel::test::read_file(entry());
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=" + exe + " --autostart\n"), std::string::npos) << text;

  // Enabling again keeps one entry; disabling twice is fine.
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_TRUE(autostart.disable().ok());
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
}

TEST_F(AutostartTest, ArgumentsWithSpecialCharactersAreQuoted) {
  Autostart autostart("Ostrel", {"two words", "100%", "back\\slash \"q\" $x"});
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  std::string text = ostrel::test::read_file(entry());
  // Quoted per the desktop-entry rules, then backslashes doubled for the string value.
  EXPECT_NE(text.find(R"( "two words" "100%%" "back\\\\slash \\"q\\" \\$x")"), std::string::npos)
      << text;
}

TEST_F(AutostartTest, AnUnwritableFolderIsAnError) {
  fs::create_directories(temp_.path());
  ostrel::test::write_file(temp_ / "autostart", "a file where the folder should be");
  Autostart autostart("Ostrel", {"--autostart"});
  auto enabled = autostart.enable(SwitchOff::Lift);
  ASSERT_FALSE(enabled.ok());
  EXPECT_NE(enabled.error().find("(os error "), std::string::npos) << enabled.error();
}

}  // namespace
