#pragma once
// The tray icon and its menu.

#include <functional>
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
  bool checked = false;  // check items only; the item flips it itself on each click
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
  std::function<void(const AppHandle&, const std::string& item_id)> on_menu;
  std::function<void(const AppHandle&, const TrayEvent&)> on_icon;
};

}  // namespace ostrel::shell
