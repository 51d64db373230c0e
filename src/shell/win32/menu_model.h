#pragma once
// A tray menu as a Win32 popup menu: items in order, separators, check marks; command ids map back
// to the items' own ids.

#include <windows.h>

#include <functional>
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
  // Sets each check item's mark to the state `state_of` gives for its id; one it gives nothing
  // for keeps its mark.
  void refresh_marks(const std::function<std::optional<bool>(const std::string& id)>& state_of);
  // The item of a command the menu returned, with the mark it showed; nothing for an unknown
  // command. A check item's mark then flips, as the click asked, until the next refresh.
  std::optional<MenuChoice> take_command(UINT command);

  // Command ids start here (0 means "nothing chosen" to TrackPopupMenuEx).
  static constexpr UINT kFirstCommand = 1;

 private:
  void set_mark(std::size_t index, bool checked);

  HMENU menu_ = nullptr;
  std::vector<MenuItem> items_;
};

// A menu text with '&' doubled, so that no letter becomes a keyboard mnemonic.
std::wstring menu_text(const std::string& text);

}  // namespace ostrel::shell::win32
