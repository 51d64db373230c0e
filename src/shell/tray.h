#pragma once
// The tray icon and its menu.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/config.h"

namespace ostrel::shell {

class AppHandle;

struct MenuItem {
  enum class Kind { Normal, Check, Separator };
  Kind kind = Kind::Normal;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;  // check items only: the mark until the menu first reads the state
};

// An item of the tray menu that the user chose.
struct MenuChoice {
  std::string id;
  // Check items: whether the item showed its mark then. The click asks for the opposite.
  bool checked = false;
};

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

struct TraySpec {
  RgbaImage icon;
  bool icon_is_template = false;
  // Shown instead of `icon` where the system says the taskbar is light (Windows); empty: `icon`
  // always.
  RgbaImage light_taskbar_icon;
  std::string tooltip;  // empty: none
  std::vector<MenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(const AppHandle&, const MenuChoice& choice)> on_menu;
  // The state of a check item as it is now, read for every check item each time the menu is about
  // to show: the state may change elsewhere (in the system's startup settings, say). Nothing, or
  // no function, keeps the mark as it is.
  std::function<std::optional<bool>(const AppHandle&, const std::string& item_id)> check_state;
  std::function<void(const AppHandle&, const TrayEvent&)> on_icon;
};

}  // namespace ostrel::shell
