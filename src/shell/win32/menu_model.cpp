/*
 * Builds a native popup menu from a list of items and translates the chosen command back into an
 * item. A command id is the item's index plus kFirstCommand, so `items_` must keep its order and
 * length while the menu lives. Check marks are held both in `items_` and in the native menu, and
 * set_mark changes the two together.
 */
#include "shell/win32/menu_model.h"

#include "platform/windows/wide_text.h"

namespace ostrel::shell::win32 {

// "R&D" becomes "R&&D", which the menu draws as "R&D".
std::wstring menu_text(const std::string& text) {
  std::wstring out;
  for (wchar_t c : platform::to_wide(text)) {
    if (c == L'&') out += L'&';
    out += c;
  }
  return out;
}

PopupMenu::PopupMenu(const std::vector<MenuItem>& items) : items_(items) {
  menu_ = CreatePopupMenu();
  // get() then returns null, which is how the owner learns of the failure.
  if (!menu_) return;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const MenuItem& item = items_[i];
    // Separators use up an id too, so the third item has command 3 whatever precedes it.
    const auto command = static_cast<UINT_PTR>(kFirstCommand + i);
    if (item.kind == MenuItem::Kind::Separator) {
      AppendMenuW(menu_, MF_SEPARATOR, command, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
    if (item.kind == MenuItem::Kind::Check && item.checked) flags |= MF_CHECKED;
    AppendMenuW(menu_, flags, command, menu_text(item.text).c_str());
  }
}

PopupMenu::~PopupMenu() {
  if (menu_) DestroyMenu(menu_);
}

void PopupMenu::set_mark(std::size_t index, bool checked) {
  items_[index].checked = checked;
  CheckMenuItem(menu_, static_cast<UINT>(kFirstCommand + index),
                MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void PopupMenu::refresh_marks(
    const std::function<std::optional<bool>(const std::string& id)>& state_of) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].kind != MenuItem::Kind::Check) continue;
    if (auto state = state_of(items_[i].id)) set_mark(i, *state);
  }
}

std::optional<MenuChoice> PopupMenu::take_command(UINT command) {
  // Command 0, a dismissed menu, ends here, before the unsigned subtraction could wrap.
  if (command < kFirstCommand || command - kFirstCommand >= items_.size()) return std::nullopt;
  const std::size_t index = command - kFirstCommand;
  const MenuItem& item = items_[index];
  if (item.kind == MenuItem::Kind::Separator || !item.enabled) return std::nullopt;
  // The choice records the mark before set_mark flips it.
  MenuChoice choice{item.id, item.kind == MenuItem::Kind::Check && item.checked};
  if (item.kind == MenuItem::Kind::Check) set_mark(index, !choice.checked);
  return choice;
}

}  // namespace ostrel::shell::win32
