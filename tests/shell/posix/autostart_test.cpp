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

// Points the configuration folder at a temporary one, so the tests leave the user's own login
// entries alone. The variable belongs to the whole process, while googletest builds a new fixture,
// and so a new folder, for each test.
class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  fs::path entry() const { return temp_ / "autostart" / "Ostrel.desktop"; }
  ostrel::test::TempDir temp_;
};

TEST_F(AutostartTest, EnableWritesAnEntryThatStartsWithTheLaunchArgument) {
  Autostart autostart("Ostrel", {"--autostart"});
  // The fallback is the opposite of the expected value, so a failed query fails the check too.
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);

  std::string text = ostrel::test::read_file(entry());
  // The program registered is the running one, here the test binary, by its resolved path.
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  // The newlines at both ends pin the whole line: nothing may stand before the path or after the
  // argument.
  EXPECT_NE(text.find("\nExec=" + exe + " --autostart\n"), std::string::npos) << text;

  // Enabling again keeps one entry; disabling twice is fine.
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_TRUE(autostart.disable().ok());
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
}

// Desktops' startup settings switch an entry off by marking it, and leave the file.
TEST_F(AutostartTest, AnEntryMarkedOffInTheDesktopsSettingsCountsAsOff) {
  // The keys go right after the Exec line, so they belong to the main group unless they open
  // another, as the last case does.
  const struct {
    const char* keys;
    bool enabled;
  } cases[] = {
      {"", true},
      {"Hidden=true\n", false},
      {"Hidden=false\n", true},
      {"X-GNOME-Autostart-enabled=false\n", false},
      {"X-GNOME-Autostart-enabled=true\n", true},
      {"Hidden = true\n", false},
      {"X-GNOME-Autostart-enabled=false\r\n", false},
      {"Hidden=false\nX-GNOME-Autostart-enabled=false\n", false},
      // Not a boolean's spelling, a comment, another key, another group: still on.
      {"Hidden=True\n", true},
      {"#Hidden=true\n", true},
      {"Hidden[de]=true\n", true},
      {"[Desktop Action quit]\nHidden=true\n", true},
  };
  // One object serves all cases, so is_enabled() has to follow the file as it changes, not
  // remember an earlier answer.
  Autostart autostart("Ostrel", {"--autostart"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::create_directories(entry().parent_path());
    ostrel::test::write_file(entry(),
                             std::string("[Desktop Entry]\nType=Application\nExec=/opt/ostrel "
                                         "--autostart\n") +
                                 c.keys);
    auto enabled = autostart.is_enabled();
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_EQ(*enabled, c.enabled);
  }
}

// Turning it on from the program writes the entry anew, without the mark; the first start's
// registration leaves an entry the user switched off as it is.
TEST_F(AutostartTest, EnablingLiftsTheDesktopsSwitchOffOnlyWhenAskedTo) {
  // Each mark is tried alone, since either one is enough to switch the entry off.
  for (const char* off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
    SCOPED_TRACE(off);
    fs::create_directories(entry().parent_path());
    const std::string switched_off =
        std::string("[Desktop Entry]\nType=Application\nExec=/opt/ostrel\n") + off;
    ostrel::test::write_file(entry(), switched_off);
    Autostart autostart("Ostrel", {"--autostart"});

    // Keep succeeds even though the entry stays off, so a caller who needs the real state must ask
    // is_enabled() afterwards. The byte comparison also shows that the old Exec line is not
    // refreshed.
    ASSERT_TRUE(autostart.enable(SwitchOff::Keep).ok());
    EXPECT_EQ(ostrel::test::read_file(entry()), switched_off);
    EXPECT_EQ(autostart.is_enabled().value_or(true), false);

    ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
    EXPECT_EQ(autostart.is_enabled().value_or(false), true);
    // The mark has to be gone from the text, not merely outweighed by another key.
    EXPECT_EQ(ostrel::test::read_file(entry()).find(off), std::string::npos);
  }
}

TEST_F(AutostartTest, ArgumentsWithSpecialCharactersAreQuoted) {
  // The last argument passes through two layers. Quoting puts a backslash before each backslash,
  // quote and dollar sign, giving back\\slash \"q\" \$x; doubling then gives back\\\\slash \\"q\\"
  // \\$x. A percent sign is doubled because a single one starts a field code in Exec.
  Autostart autostart("Ostrel", {"two words", "100%", "back\\slash \"q\" $x"});
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  std::string text = ostrel::test::read_file(entry());
  // Quoted per the desktop-entry rules, then backslashes doubled for the string value.
  EXPECT_NE(text.find(R"( "two words" "100%%" "back\\\\slash \\"q\\" \\$x")"), std::string::npos)
      << text;
}

TEST_F(AutostartTest, AnUnwritableFolderIsAnError) {
  fs::create_directories(temp_.path());
  // A plain file in the folder's place makes creation fail even for root, whom missing write
  // permission would not stop.
  ostrel::test::write_file(temp_ / "autostart", "a file where the folder should be");
  Autostart autostart("Ostrel", {"--autostart"});
  auto enabled = autostart.enable(SwitchOff::Lift);
  ASSERT_FALSE(enabled.ok());
  EXPECT_NE(enabled.error().find("(os error "), std::string::npos) << enabled.error();
}

}  // namespace
