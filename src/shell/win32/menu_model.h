#pragma once
// A tray menu as a Win32 popup menu: items in order, separators, check marks; command ids map back
// to the items' own ids.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/tray.h"

namespace ostrel::shell::win32 {

class PopupMenu {
 public:
  explicit PopupMenu(const std::vector<MenuItem>& items);
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  HMENU get() const { return menu_; }
  // The item id of a command the menu returned, nothing for an unknown command. A check item's
  // mark flips here, as a click on it does.
  std::optional<std::string> take_command(UINT command);

  // Command ids start here (0 means "nothing chosen" to TrackPopupMenuEx).
  static constexpr UINT kFirstCommand = 1;

 private:
  HMENU menu_ = nullptr;
  std::vector<MenuItem> items_;
};

// A menu text with '&' doubled, so that no letter becomes a keyboard mnemonic.
std::wstring menu_text(const std::string& text);

}  // namespace ostrel::shell::win32
