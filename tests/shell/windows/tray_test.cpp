// The tray icon: notification-area messages become the framework's tray events, and the icon comes
// back when the taskbar announces a restart.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app_state.h"

using namespace ostrel;
using namespace ostrel::shell;

namespace {

constexpr UINT kIconId = 1;

// This process's tray window (other tests may have theirs in the same Wine prefix).
HWND own_tray_window() {
  struct Search {
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (process != GetCurrentProcessId() || std::wstring(name) != L"Ostrel.Tray") return TRUE;
        reinterpret_cast<Search*>(data)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Runs `body` with the app's tray made, inside the event loop.
void with_tray(std::vector<TrayEvent>& events,
               const std::function<void(const AppHandle&, HWND tray)>& body) {
  auto state = std::make_shared<AppState>();
  AppHandle app(state);
  state->setup = [&](const AppHandle& handle) -> Result<void> {
    TraySpec spec;
    spec.icon = {2, 2, std::vector<std::uint8_t>(16, 255)};
    spec.menu = {{MenuItem::Kind::Normal, "quit", "Quit"}};
    spec.on_icon = [&events](const AppHandle&, const TrayEvent& e) { events.push_back(e); };
    auto made = handle.create_tray(std::move(spec));
    EXPECT_TRUE(made.ok()) << made.error();
    body(handle, own_tray_window());
    handle.exit(0);
    return {};
  };
  ASSERT_TRUE(backend_run(app, state).ok());
}

bool icon_shown(HWND tray) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray;
  data.uID = kIconId;
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

TEST(TrayTest, NotificationsBecomeTrayEvents) {
  using K = TrayEvent::Kind;
  using B = TrayEvent::Button;
  using S = TrayEvent::ButtonState;
  const struct {
    UINT notification;
    std::optional<TrayEvent> event;
  } cases[] = {
      {WM_LBUTTONDOWN, TrayEvent{K::Click, B::Left, S::Down}},
      {WM_LBUTTONUP, TrayEvent{K::Click, B::Left, S::Up}},
      {WM_RBUTTONDOWN, TrayEvent{K::Click, B::Right, S::Down}},
      {WM_RBUTTONUP, TrayEvent{K::Click, B::Right, S::Up}},
      {WM_MBUTTONUP, TrayEvent{K::Click, B::Middle, S::Up}},
      {WM_LBUTTONDBLCLK, TrayEvent{K::DoubleClick, B::Left, S::Up}},
      {WM_MOUSEMOVE, TrayEvent{K::Move, B::Left, S::Up}},
      // Version 4 follows a left click with this; the button-up above is the click.
      {NIN_SELECT, std::nullopt},
      {NIN_KEYSELECT, std::nullopt},
  };
  std::vector<TrayEvent> events;
  with_tray(events, [&](const AppHandle&, HWND tray) {
    ASSERT_NE(tray, nullptr);
    // Version 4: the notification in the low word, the icon's id in the high word.
    for (const auto& c : cases) {
      SendMessageW(tray, WM_APP + 2, MAKEWPARAM(10, 10), MAKELPARAM(c.notification, kIconId));
    }
  });
  std::vector<TrayEvent> expected;
  for (const auto& c : cases) {
    if (c.event) expected.push_back(*c.event);
  }
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].kind, expected[i].kind);
    EXPECT_EQ(events[i].button, expected[i].button);
    EXPECT_EQ(events[i].state, expected[i].state);
  }
}

TEST(TrayTest, TheIconIsAddedAgainWhenTheTaskbarRestarts) {
  std::vector<TrayEvent> events;
  with_tray(events, [](const AppHandle&, HWND tray) {
    ASSERT_TRUE(icon_shown(tray));
    // As a restarted taskbar, which knows no icons.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray;
    data.uID = kIconId;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(icon_shown(tray));
    SendMessageW(tray, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(icon_shown(tray));
  });
}

}  // namespace
