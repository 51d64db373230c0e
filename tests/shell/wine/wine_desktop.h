#pragma once
// A private desktop session with a Wine prefix of its own, for running the Windows program as a
// user would. The prefix is a copy (hard links where possible) of a template made once per build.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_session.h"

namespace ostrel::test {

class WineDesktop {
 public:
  // Reads OSTREL_EXE, OSTREL_EXE_PROBE and OSTREL_WINE_TEMPLATE from the environment.
  WineDesktop();
  ~WineDesktop();
  WineDesktop(const WineDesktop&) = delete;
  WineDesktop& operator=(const WineDesktop&) = delete;

  DesktopSession& session() { return session_; }
  const std::filesystem::path& exe() const { return exe_; }
  const std::filesystem::path& prefix() const { return prefix_; }
  // The user's roaming application-data folder inside the prefix.
  std::filesystem::path roaming_app_data() const;

  // Starts the program under Wine; its output goes to files named after `name`.
  std::unique_ptr<Child> start(const std::string& name, std::vector<std::string> args = {});
  // Runs the probe under Wine to its end (see exe_probe.cpp).
  CommandResult probe(std::vector<std::string> args) const;
  // The data of a value of HKEY_CURRENT_USER\<key>, nothing when it is not there.
  std::optional<std::string> registry_value(const std::string& key, const std::string& value) const;
  // The same for a REG_DWORD value.
  std::optional<unsigned long> registry_dword(const std::string& key,
                                              const std::string& value) const;
  // The same for a REG_BINARY value: its bytes in hex digits as reg.exe prints them.
  std::optional<std::string> registry_binary(const std::string& key,
                                             const std::string& value) const;
  // Sets a value of a whole key ("HKCU\...", "HKLM\..."); `type` as reg.exe names it (REG_SZ,
  // REG_DWORD, REG_BINARY with hex digits). Whether it worked.
  bool set_registry_value(const std::string& key, const std::string& value, const std::string& type,
                          const std::string& data) const;

  // The X window of the notification area that Wine shows without a desktop panel, while it shows
  // an icon, moved to the screen's lower right, away from the app's window, which would cover it.
  std::optional<unsigned long> tray_window();
  // Clicks the first icon of that window with the given button (1 left, 3 right).
  bool click_tray_icon(int button);
  // The title of the foreground window as Windows sees it. (Wine 8 does not hand programmatic
  // activation on to the X window manager, so the X side's active window cannot tell.)
  std::string foreground_title() const;

 private:
  DesktopSession session_;
  std::filesystem::path exe_;
  std::filesystem::path probe_;
  std::filesystem::path prefix_;
};

}  // namespace ostrel::test
