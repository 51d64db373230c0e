#pragma once
// Talks to a program's tray icon over the test session's bus, as a panel's host would.

#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {

struct MenuEntry {
  int id = 0;
  std::string type;  // "separator" or empty
  std::string label;
  std::string toggle_type;
  int toggle_state = -1;
  bool enabled = true;
};

class TrayClient {
 public:
  // `bus_address` of the session bus; the icon of the process `pid`.
  TrayClient(const std::string& bus_address, int pid);
  ~TrayClient();
  TrayClient(const TrayClient&) = delete;
  TrayClient& operator=(const TrayClient&) = delete;

  // Whether the process has put its icon on the bus.
  bool present() const;
  // The menu's items below its root, or nothing when the call fails.
  std::optional<std::vector<MenuEntry>> menu() const;
  bool click(int id) const;
  // Tells the program that the menu is about to open, as a host does; whether the menu it read
  // before needs reading again, nothing when the call fails.
  std::optional<bool> about_to_show() const;
  // A left click on the icon, as the host reports it.
  bool activate() const;
  std::optional<std::string> item_property(const std::string& name) const;

 private:
  void* bus_ = nullptr;
  std::string name_;
};

}  // namespace ostrel::test
