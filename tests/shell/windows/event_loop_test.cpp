// The Win32 event loop: work posted from another thread runs on the UI thread, also while a popup
// menu's own loop holds that thread (a hand-over from a second start arrives that way).

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "shell/app_state.h"

using namespace ostrel;
using namespace ostrel::shell;

namespace {

TEST(EventLoopTest, PostedWorkRunsOnTheUiThreadAlsoInAMenuLoop) {
  auto state = std::make_shared<AppState>();
  AppHandle app(state);
  const DWORD ui_thread = GetCurrentThreadId();
  std::atomic<int> calls = 0;
  std::atomic<bool> on_ui_thread = true;
  std::thread poster;

  state->setup = [&](const AppHandle& handle) -> Result<void> {
    poster = std::thread([&, handle] {
      for (int i = 0; i < 3; ++i) {
        handle.post([&, handle] {
          on_ui_thread = on_ui_thread && GetCurrentThreadId() == ui_thread;
          if (++calls == 3) handle.exit(0);
        });
        Sleep(200);
      }
    });
    // A menu holds the thread in its own loop until the second call closes it.
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"item");
    HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
    std::thread closer([owner, &calls] {
      while (calls < 2) Sleep(20);
      PostMessageW(owner, WM_CANCELMODE, 0, 0);
    });
    SetForegroundWindow(owner);
    TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr);
    closer.join();
    DestroyMenu(menu);
    DestroyWindow(owner);
    return {};
  };
  ASSERT_TRUE(backend_run(app, state).ok());
  poster.join();
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(on_ui_thread);
}

}  // namespace
