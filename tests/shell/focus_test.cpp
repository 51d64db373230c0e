// The window as the keyboard and the window manager see it: the host program serves
// tests/shell/typing, one text field over the whole page that reports what it holds, in a window
// without minimise as the app's.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "desktop_session.h"

using namespace ostrel::test;

namespace {

class WindowFocusTest : public ::testing::Test {
 protected:
  // Starts the host and waits until its page is ready and its window shows.
  unsigned long start_host() {
    host_ = session_.start(
        "host", {OSTREL_SHELL_HOST, OSTREL_TYPING_PAGE, (session_.root() / "data").string()});
    EXPECT_TRUE(eventually([&] { return reported(R"({"ready":true})") || host_->poll(); }))
        << session_.errors_of("host");
    EXPECT_FALSE(host_->poll()) << session_.errors_of("host");
    std::optional<unsigned long> window;
    EXPECT_TRUE(eventually([&] {
      window = session_.find_window("Probe");
      return window && session_.is_viewable(*window);
    }));
    return window.value_or(0);
  }

  // Another program's window, given the keyboard.
  unsigned long activate_other() {
    other_ = session_.start("other", {"/usr/bin/xmessage", "-title", "Other", "another window"});
    std::optional<unsigned long> window;
    EXPECT_TRUE(eventually([&] {
      window = session_.find_window("Other");
      return window && session_.is_viewable(*window);
    })) << session_.errors_of("other");
    if (!window) return 0;
    session_.run({"xdotool", "windowactivate", "--sync", std::to_string(*window)});
    EXPECT_TRUE(eventually([&] { return session_.active_window() == window; }));
    return *window;
  }

  bool reported(const std::string& json) const {
    return session_.output_of("host").find("REPORT " + json + "\n") != std::string::npos;
  }

  DesktopSession session_;
  std::unique_ptr<Child> host_;
  std::unique_ptr<Child> other_;
};

TEST_F(WindowFocusTest, AClickIntoThePageTakesTheKeyboardFromAnotherWindow) {
  const unsigned long window = start_host();
  ASSERT_NE(window, 0u);
  ASSERT_NE(activate_other(), 0u);

  session_.run(
      {"xdotool", "mousemove", "--window", std::to_string(window), "200", "150", "click", "1"});
  ASSERT_TRUE(eventually([&] { return session_.active_window() == window; }))
      << "the click left the keyboard with " << session_.active_window().value_or(0);
  session_.run({"xdotool", "type", "ada@example.com"});
  EXPECT_TRUE(eventually([&] { return reported(R"({"typed":"ada@example.com"})"); }))
      << session_.output_of("host");
}

// Some window managers minimise a window whatever functions it allows; with no taskbar button it
// would have no way back but the tray.
TEST_F(WindowFocusTest, AMinimisedWindowWithoutMinimiseComesBack) {
  const unsigned long window = start_host();
  ASSERT_NE(window, 0u);
  session_.request_minimize(window);
  // The window manager takes requests in order: with the other window active, it has handled the
  // minimise request.
  ASSERT_NE(activate_other(), 0u);
  EXPECT_TRUE(eventually([&] {
    const auto state = session_.wm_state(window);
    return session_.is_viewable(window) &&
           std::find(state.begin(), state.end(), "_NET_WM_STATE_HIDDEN") == state.end();
  }));
}

}  // namespace
