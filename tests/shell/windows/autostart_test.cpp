// Start on login as the current user's Run value.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/autostart.h"

using ostrel::platform::Autostart;
using ostrel::platform::SwitchOff;

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class AutostartTest : public ::testing::Test {
 protected:
  // Tests may share the registry with others running at the same time.
  std::string name_ = "Ostrel-test-" + std::to_string(GetCurrentProcessId());
  std::wstring wide_name_{name_.begin(), name_.end()};

  void TearDown() override {
    (void)Autostart(name_, {}).disable();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, wide_name_.c_str());
  }

  // What Task Manager writes when the user switches the program on or off there.
  void set_approval(std::vector<BYTE> data) const {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, wide_name_.c_str(), REG_BINARY,
                              data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  bool has_approval() const {
    return RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, wide_name_.c_str(), RRF_RT_ANY, nullptr,
                        nullptr, nullptr) == ERROR_SUCCESS;
  }

  std::optional<std::wstring> run_value() const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, wide_name_.c_str(), RRF_RT_ANY, &type, nullptr,
                     &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRunKey, wide_name_.c_str(), RRF_RT_REG_SZ, &type,
                           value.data(), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
  }

  static std::wstring executable() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
  }
};

TEST_F(AutostartTest, EnableWritesTheQuotedExecutableAndTheLaunchArgument) {
  Autostart autostart(name_, {"--autostart"});
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
  EXPECT_EQ(run_value(), L"\"" + executable() + L"\" --autostart");

  // Enabling again keeps one value; disabling twice is fine.
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_EQ(run_value(), std::nullopt);
  EXPECT_TRUE(autostart.disable().ok());
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
}

TEST_F(AutostartTest, AValueWrittenByAnotherCopyCountsAsEnabled) {
  const std::wstring other = L"\"D:\\Old\\ostrel.exe\" --autostart";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, wide_name_.c_str(), REG_SZ, other.c_str(),
                            static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  Autostart autostart(name_, {"--autostart"});
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
  // Enabling points it at this copy.
  ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
  EXPECT_EQ(run_value(), L"\"" + executable() + L"\" --autostart");
}

TEST_F(AutostartTest, ASwitchOffInTheSystemsStartupSettingsHoldsUntilLifted) {
  struct Case {
    const char* name;
    std::vector<BYTE> approval;  // empty: no entry
    bool enabled;
  };
  // The first byte decides: even is on, odd is off; the rest is the time of the switch.
  const Case cases[] = {
      {"no entry", {}, true},
      {"on", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"on again after off", {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"off", {3, 0, 0, 0, 0x10, 0x9d, 0x3c, 0x71, 0x2a, 0x7c, 0xda, 0x01}, false},
      {"off, older form", {7, 0, 0, 0, 0x10, 0x9d, 0x3c, 0x71, 0x2a, 0x7c, 0xda, 0x01}, false},
  };
  Autostart autostart(name_, {"--autostart"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
    if (!c.approval.empty()) set_approval(c.approval);
    EXPECT_EQ(autostart.is_enabled().value_or(!c.enabled), c.enabled);

    // Enabling that keeps the switch leaves the user's choice there as it was.
    ASSERT_TRUE(autostart.disable().ok());
    ASSERT_TRUE(autostart.enable(SwitchOff::Keep).ok());
    EXPECT_EQ(run_value(), L"\"" + executable() + L"\" --autostart");
    EXPECT_EQ(has_approval(), !c.approval.empty());
    EXPECT_EQ(autostart.is_enabled().value_or(!c.enabled), c.enabled);

    // Lifting it clears the switch, so the program starts on login again.
    ASSERT_TRUE(autostart.enable(SwitchOff::Lift).ok());
    EXPECT_FALSE(has_approval());
    EXPECT_EQ(autostart.is_enabled().value_or(false), true);
  }

  // Without a Run value the switch alone turns nothing on.
  ASSERT_TRUE(autostart.disable().ok());
  set_approval({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
}

}  // namespace
