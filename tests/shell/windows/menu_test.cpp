// The tray menu as a Win32 popup menu, read back through the menu API.

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/win32/menu_model.h"

using ostrel::shell::MenuItem;
using ostrel::shell::win32::PopupMenu;

namespace {

// The text is an owned copy, because item_at reads it into a buffer that is gone once it returns.
struct Shown {
  UINT type;
  UINT state;
  std::wstring text;
};

// Reads one item back from the real menu. TRUE makes the second argument a position instead of a
// command id, so separators can be read too. A failed read fails the test but still returns zero
// flags and empty text.
Shown item_at(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
  info.dwTypeData = text;
  // The room in the buffer, terminator included: a label longer than 127 characters would come
  // back cut.
  info.cch = 128;
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
  return {info.fType, info.fState, text};
}

// The tests address these items by position: 2 and 5 are separators, 3 and 4 the check items.
// Adding or moving an entry shifts the numbers they use. The last flag is the starting mark, set
// for start_on_login and clear for launch_in_background.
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
    // Separators are left out, so the test doesn't settle whether the system reports them as
    // disabled.
    if (!expected[i].separator) {
      EXPECT_EQ(shown.state & MFS_DISABLED, 0u);
    }
    // No accelerator text after a tab.
    EXPECT_EQ(shown.text.find(L'\t'), std::wstring::npos);
  }
}

bool marked(const PopupMenu& menu, UINT position) {
  return (item_at(menu.get(), position).state & MFS_CHECKED) != 0;
}

// A choice names its item with the mark it showed; the mark then follows the click.
TEST(MenuTest, ChosenCommandsNameTheirItemsWithTheMarkShownAndFlipIt) {
  PopupMenu menu(kTrayMenu);
  const UINT first = PopupMenu::kFirstCommand;
  // Folds a choice into an optional pair, so that one comparison covers the id, the mark and the
  // case of no choice.
  auto chosen = [&](UINT command) {
    auto choice = menu.take_command(command);
    return choice ? std::optional(std::make_pair(choice->id, choice->checked)) : std::nullopt;
  };
  using Chosen = std::optional<std::pair<std::string, bool>>;
  EXPECT_EQ(chosen(first), Chosen({"check_for_updates", false}));
  // Command ids follow the position and separators use up a number too, so the seventh entry,
  // quit, is first + 6 and not first + 4.
  EXPECT_EQ(chosen(first + 6), Chosen({"quit", false}));

  // These steps build on each other: item 3 starts marked, reports true and loses its mark, so
  // choosing it again reports false and marks it once more.
  EXPECT_EQ(chosen(first + 3), Chosen({"start_on_login", true}));
  EXPECT_FALSE(marked(menu, 3));
  EXPECT_EQ(chosen(first + 4), Chosen({"launch_in_background", false}));
  EXPECT_TRUE(marked(menu, 4));
  EXPECT_EQ(chosen(first + 3), Chosen({"start_on_login", false}));
  EXPECT_TRUE(marked(menu, 3));

  // Nothing chosen, a separator, or a command the menu never had.
  EXPECT_EQ(chosen(0), std::nullopt);
  EXPECT_EQ(chosen(first + 2), std::nullopt);
  // Positions run from 0 to 6, so this is the first id past the end.
  EXPECT_EQ(chosen(first + 7), std::nullopt);
}

// Before the menu shows, the marks take the state as it is, and that is what a choice reports as
// shown.
TEST(MenuTest, RefreshedMarksShowTheStateAndAreWhatAChoiceReports) {
  PopupMenu menu(kTrayMenu);
  std::vector<std::string> asked;
  menu.refresh_marks([&](const std::string& id) -> std::optional<bool> {
    asked.push_back(id);
    if (id == "launch_in_background") return true;
    return std::nullopt;  // not known: the mark stays
  });
  // The callback is asked about the check items alone, in menu order. The nullopt for
  // start_on_login leaves its mark set, while launch_in_background goes from clear to set.
  EXPECT_EQ(asked, (std::vector<std::string>{"start_on_login", "launch_in_background"}));
  EXPECT_TRUE(marked(menu, 3));
  EXPECT_TRUE(marked(menu, 4));

  menu.refresh_marks([](const std::string&) { return std::optional(false); });
  EXPECT_FALSE(marked(menu, 3));
  EXPECT_FALSE(marked(menu, 4));
  // kTrayMenu has this item marked, so a false here can come only from the refresh.
  auto choice = menu.take_command(PopupMenu::kFirstCommand + 3);
  ASSERT_TRUE(choice);
  EXPECT_FALSE(choice->checked);
}

TEST(MenuTest, AmpersandsAreShownNotTakenAsMnemonics) {
  PopupMenu menu({{MenuItem::Kind::Normal, "tools", "Tools & Plug-ins"}});
  // In a Win32 menu string a single ampersand underlines the next character and a doubled one
  // displays as one. The API returns the stored string, hence the pair.
  EXPECT_EQ(item_at(menu.get(), 0).text, L"Tools && Plug-ins");
}

}  // namespace
