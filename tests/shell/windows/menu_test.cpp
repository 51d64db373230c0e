// The tray menu as a Win32 popup menu, read back through the menu API.

#include <gtest/gtest.h>
#include <windows.h>

#include "shell/win32/menu_model.h"

using ostrel::shell::MenuItem;
using ostrel::shell::win32::PopupMenu;

namespace {

struct Shown {
  UINT type;
  UINT state;
  std::wstring text;
};

Shown item_at(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
  info.dwTypeData = text;
  info.cch = 128;
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
  return {info.fType, info.fState, text};
}

const std::vector<MenuItem> kTrayMenu = {
    {MenuItem::Kind::Normal, "check_for_updates", "Check for Updates\u2026"},
    {MenuItem::Kind::Normal, "documentation", "Documentation"},
    {MenuItem::Kind::Separator, "", ""},
    {MenuItem::Kind::Check, "start_on_login", "Start on login", true, true},
    {MenuItem::Kind::Check, "launch_in_background", "Launch in background", true, false},
    {MenuItem::Kind::Separator, "", ""},
    {MenuItem::Kind::Normal, "quit", "Quit Ostrel"},
};

TEST(MenuTest, ItemsSeparatorsAndCheckMarksInOrder) {
  PopupMenu menu(kTrayMenu);
  ASSERT_TRUE(menu.get());
  ASSERT_EQ(GetMenuItemCount(menu.get()), 7);
  const struct {
    bool separator;
    const wchar_t* text;
    bool checked;
  } expected[] = {
      {false, L"Check for Updates\u2026", false},
      {false, L"Documentation", false},
      {true, L"", false},
      {false, L"Start on login", true},
      {false, L"Launch in background", false},
      {true, L"", false},
      {false, L"Quit Ostrel", false},
  };
  for (UINT i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    Shown shown = item_at(menu.get(), i);
    EXPECT_EQ((shown.type & MFT_SEPARATOR) != 0, expected[i].separator);
    EXPECT_EQ(shown.text, expected[i].text);
    EXPECT_EQ((shown.state & MFS_CHECKED) != 0, expected[i].checked);
    if (!expected[i].separator) {
      EXPECT_EQ(shown.state & MFS_DISABLED, 0u);
    }
    // No accelerator text after a tab.
    EXPECT_EQ(shown.text.find(L'\t'), std::wstring::npos);
  }
}

TEST(MenuTest, ChosenCommandsNameTheirItemsAndFlipCheckMarks) {
  PopupMenu menu(kTrayMenu);
  const UINT first = PopupMenu::kFirstCommand;
  EXPECT_EQ(menu.take_command(first), "check_for_updates");
  EXPECT_EQ(menu.take_command(first + 6), "quit");

  EXPECT_EQ(menu.take_command(first + 3), "start_on_login");
  EXPECT_EQ(item_at(menu.get(), 3).state & MFS_CHECKED, 0u);
  EXPECT_EQ(menu.take_command(first + 4), "launch_in_background");
  EXPECT_NE(item_at(menu.get(), 4).state & MFS_CHECKED, 0u);
  EXPECT_EQ(menu.take_command(first + 3), "start_on_login");
  EXPECT_NE(item_at(menu.get(), 3).state & MFS_CHECKED, 0u);

  // Nothing chosen, a separator, or a command the menu never had.
  EXPECT_EQ(menu.take_command(0), std::nullopt);
  EXPECT_EQ(menu.take_command(first + 2), std::nullopt);
  EXPECT_EQ(menu.take_command(first + 7), std::nullopt);
}

TEST(MenuTest, AmpersandsAreShownNotTakenAsMnemonics) {
  PopupMenu menu({{MenuItem::Kind::Normal, "tools", "Tools & Plug-ins"}});
  EXPECT_EQ(item_at(menu.get(), 0).text, L"Tools && Plug-ins");
}

}  // namespace
