// The application as a user runs it: build/ostrel in a private desktop session, its window seen
// through the window manager, its tray icon through the session bus.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "service_check.h"
#include "support/temp_dir.h"
#include "tray_client.h"

namespace fs = std::filesystem;
using namespace ostrel::test;

namespace {

constexpr const char* kTitle = "Ostrel";

class AppTest : public ::testing::Test {
 protected:
  std::string binary() const {
    const char* path = std::getenv("OSTREL_BINARY");
    return path ? path : OSTREL_TEST_OUTPUT_DIR "/../ostrel";
  }
  fs::path data_folder() const { return session_.data_home() / "Ostrel" / "App"; }
  fs::path prefs() const { return data_folder() / "prefs.json"; }
  fs::path autostart_entry() const {
    return session_.config_home() / "autostart" / "Ostrel.desktop";
  }

  // Starts the app and waits for its tray icon (set up last but one in setup).
  std::unique_ptr<Child> start_app(const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {binary()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto app = session_.start(name, argv);
    tray_ = std::make_unique<TrayClient>(session_.env().at("DBUS_SESSION_BUS_ADDRESS"), app->pid());
    bool up = eventually([&] { return tray_->present() || app->poll().has_value(); });
    EXPECT_TRUE(up && !app->poll()) << session_.errors_of(name);
    return app;
  }

  std::optional<unsigned long> main_window() const { return session_.find_window(kTitle); }

  // One screenshot of the window: how many colours it has, its top left pixel and its mean grey
  // level (0 to 1).
  struct Frame {
    int colours = 0;
    std::string corner;
    double grey = 0;
  };
  // A page has drawn when its text and logo give many colours; a bare background has one or two.
  static constexpr int kDrawnColours = 16;

  // Starts the app and takes screenshots of its window from the moment it shows until its page
  // has drawn. The first and the last are kept for a person to look at.
  std::vector<Frame> first_frames(const std::string& name) {
    auto app = session_.start(name, {binary()});
    std::vector<Frame> frames;
    if (!eventually([&] { return window_shown() || app->poll(); }) || app->poll()) {
      ADD_FAILURE() << "no window: " << session_.errors_of(name);
      return frames;
    }
    const std::string window = std::to_string(*main_window());
    const fs::path shot = session_.root() / (name + "-frame.png");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (session_.run({"import", "-window", window, shot.string()}).exit_code != 0) continue;
      auto info = session_.run(
          {"convert", shot.string(), "-format", "%k %[hex:u.p{0,0}] %[fx:mean]", "info:"});
      Frame frame;
      char corner[16] = {};
      if (std::sscanf(info.out.c_str(), "%d %15s %lf", &frame.colours, corner, &frame.grey) != 3) {
        continue;
      }
      frame.corner = corner;
      std::error_code ec;
      const fs::path keep = fs::path(OSTREL_TEST_OUTPUT_DIR) /
                            (name + (frames.empty() ? "-first-frame.png" : "-drawn.png"));
      fs::copy_file(shot, keep, fs::copy_options::overwrite_existing, ec);
      frames.push_back(frame);
      if (frame.colours > kDrawnColours) break;
    }
    tray_ = std::make_unique<TrayClient>(session_.env().at("DBUS_SESSION_BUS_ADDRESS"), app->pid());
    EXPECT_TRUE(eventually([&] { return tray_->present(); }));
    apps_.push_back(std::move(app));
    return frames;
  }

  // The processes of this session's app (build/ostrel run with this session's home).
  int app_processes() const {
    std::error_code ec;
    const fs::path program = fs::canonical(binary(), ec);
    const std::string home = "HOME=" + session_.home().string();
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code gone;
      if (fs::read_symlink(entry.path() / "exe", gone) != program || gone) continue;
      std::ifstream in(entry.path() / "environ", std::ios::binary);
      for (std::string variable; std::getline(in, variable, '\0');) {
        if (variable == home) {
          ++count;
          break;
        }
      }
    }
    return count;
  }

  bool window_shown() const {
    auto w = main_window();
    return w && session_.is_viewable(*w);
  }

  void write_prefs(bool launch_in_background) {
    fs::create_directories(data_folder());
    write_file(prefs(), launch_in_background ? R"({"launch_in_background":true})"
                                             : R"({"launch_in_background":false})");
  }

  int toggle_state(const std::string& label) const {
    auto items = tray_->menu();
    if (!items) return -2;
    for (const auto& item : *items) {
      if (item.label == label) return item.toggle_state;
    }
    return -3;
  }

  // A start that does not run shows why in a dialog of its own, as its standard error is a file
  // nobody reads: the dialog is found by its process, kept as a screenshot and closed; then the
  // start ends with 1, the text also on standard error.
  void expect_told_in_a_dialog(Child& start, const std::string& name, const std::string& text) {
    std::optional<unsigned long> dialog;
    const bool shown = eventually([&] {
      auto found = session_.run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                 std::to_string(start.pid()), "--name", "^Ostrel$"});
      if (found.exit_code == 0) dialog = std::stoul(found.out);
      return dialog.has_value() || start.poll().has_value();
    });
    ASSERT_TRUE(shown && dialog) << "no dialog: " << session_.errors_of(name);
    EXPECT_FALSE(start.poll()) << "ended without waiting for the dialog";
    const fs::path shot = fs::path(OSTREL_TEST_OUTPUT_DIR) / (name + "-dialog.png");
    // Once it has drawn: more than a background's colours.
    EXPECT_TRUE(eventually(
        [&] {
          return session_.run({"import", "-window", std::to_string(*dialog), shot.string()})
                         .exit_code == 0 &&
                 std::atoi(session_.run({"identify", "-format", "%k", shot.string()}).out.c_str()) >
                     2;
        },
        std::chrono::seconds(30)));
    session_.request_close(*dialog);
    EXPECT_EQ(start.wait(std::chrono::seconds(60)), 1) << session_.errors_of(name);
    EXPECT_NE(session_.errors_of(name).find(text), std::string::npos) << session_.errors_of(name);
  }

  DesktopSession session_;
  std::unique_ptr<TrayClient> tray_;
  std::vector<std::unique_ptr<Child>> apps_;
};

TEST_F(AppTest, FirstStartShowsTheWindowTheTrayAndTheService) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); })) << session_.errors_of("app");
  unsigned long window = *main_window();

  EXPECT_TRUE(eventually([&] { return session_.client_size(window) == std::make_pair(640, 430); }))
      << session_.client_size(window).first << "x" << session_.client_size(window).second;
  auto state = session_.wm_state(window);
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
  // Move and close only: no resizing, minimising or maximising.
  EXPECT_EQ(session_.motif_functions(window), std::optional<unsigned long>((1u << 2) | (1u << 5)));
  // What the window manager offers. Openbox offers minimise to every window type it focuses on a
  // click, whatever the functions; minimised, the window comes straight back (shell_focus_test).
  std::vector<std::string> allowed;
  EXPECT_TRUE(eventually([&] {
    allowed = session_.allowed_actions(window);
    return !allowed.empty();
  }));
  auto offers = [&](const char* action) {
    return std::find(allowed.begin(), allowed.end(), action) != allowed.end();
  };
  EXPECT_TRUE(offers("_NET_WM_ACTION_CLOSE"));
  EXPECT_TRUE(offers("_NET_WM_ACTION_MOVE"));
  EXPECT_FALSE(offers("_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_TRUE(eventually([&] { return session_.active_window() == window; }))
      << window << " active " << session_.active_window().value_or(0);

  // The menu as tabled; start-on-login was switched on by this first run.
  auto items = tray_->menu();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 7u);
  struct Expected {
    std::string type, label, toggle_type;
    int toggle_state;
  };
  const Expected expected[] = {
      {"", "Check for Updates\u2026", "", -1},
      {"", "Documentation", "", -1},
      {"separator", "", "", -1},
      {"", "Start on login", "checkmark", 1},
      {"", "Launch in background", "checkmark", 0},
      {"separator", "", "", -1},
      {"", "Quit Ostrel", "", -1},
  };
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*items)[i].type, expected[i].type);
    EXPECT_EQ((*items)[i].label, expected[i].label);
    EXPECT_EQ((*items)[i].toggle_type, expected[i].toggle_type);
    EXPECT_EQ((*items)[i].toggle_state, expected[i].toggle_state);
    EXPECT_TRUE((*items)[i].enabled);
  }
  EXPECT_EQ(tray_->item_property("Title"), std::optional<std::string>("''"));
  auto pixmap = tray_->item_property("IconPixmap");
  ASSERT_TRUE(pixmap);
  EXPECT_EQ(pixmap->rfind("[(44, 44, ", 0), 0u) << pixmap->substr(0, 40);

  std::string entry = read_file(autostart_entry());
  EXPECT_NE(entry.find(" --autostart\n"), std::string::npos) << entry;
  EXPECT_FALSE(fs::exists(prefs()));

  expect_tool_service_answers(session_, "app");

  // The page is drawn: its text and logo give a screenshot many colours, where an empty web view
  // or a bare background gives one or two.
  fs::path shot = session_.root() / "window.png";
  bool drawn = eventually([&] {
    if (session_.run({"import", "-window", std::to_string(window), shot.string()}).exit_code != 0) {
      return false;
    }
    auto colours = session_.run({"identify", "-format", "%k", shot.string()});
    return colours.exit_code == 0 && std::atoi(colours.out.c_str()) > 16;
  });
  EXPECT_TRUE(drawn) << "the window stayed blank";
  // Kept for a person to look at.
  fs::path keep = fs::path(OSTREL_TEST_OUTPUT_DIR) / "window.png";
  std::error_code ec;
  fs::copy_file(shot, keep, fs::copy_options::overwrite_existing, ec);

  // Quit ends the process with code 0.
  ASSERT_TRUE(tray_->click(7));
  EXPECT_EQ(app->wait(std::chrono::seconds(60)), 0);
}

// In the dark scheme the window is dark from its first frame on: neither the toolkit's light grey
// nor the web view's white shows while the page loads (a few seconds here).
TEST_F(AppTest, TheDarkSchemeIsDarkFromTheFirstFrame) {
  auto describe = [](const std::vector<Frame>& frames) {
    std::string text;
    for (const Frame& f : frames) {
      text += std::to_string(f.colours) + " " + f.corner + " " + std::to_string(f.grey) + "\n";
    }
    return text;
  };

  // The page chose dark on an earlier run, on a light system.
  const fs::path kept = session_.data_home() / OSTREL_APP_ID / "window_background.json";
  fs::create_directories(kept.parent_path());
  write_file(kept, R"({"main":"#21201f"})");
  auto frames = first_frames("chosen");
  ASSERT_FALSE(frames.empty());
  // Its code takes a second or more to load under Xvfb, well after the first screenshot.
  EXPECT_LE(frames.front().colours, 2) << describe(frames);
  EXPECT_EQ(frames.front().corner, "21201F") << describe(frames);
  // This page's own storage holds no choice (no sign-in here to reach the switch), so it follows
  // the light system, and tells the app, which forgets the dark colour for the next start.
  EXPECT_TRUE(eventually([&] { return read_file(kept) == "{}"; })) << read_file(kept);
  ASSERT_TRUE(tray_->click(7));
  ASSERT_EQ(apps_.back()->wait(std::chrono::seconds(60)), 0);

  // The system's dark mode and nothing kept: dark throughout, up to the page drawn in its dark
  // scheme.
  session_.set_env("GTK_THEME", "Adwaita:dark");
  frames = first_frames("system");
  ASSERT_FALSE(frames.empty());
  EXPECT_GT(frames.back().colours, kDrawnColours) << describe(frames);
  for (const Frame& f : frames) EXPECT_LT(f.grey, 0.25) << describe(frames);
  EXPECT_EQ(frames.front().corner, "21201F") << describe(frames);
}

TEST_F(AppTest, CloseHidesAndTheTrayIconShowsAgainWhereItWas) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  const unsigned long window = *main_window();
  ASSERT_TRUE(eventually([&] { return session_.client_size(window) == std::make_pair(640, 430); }));
  const auto shown_at = session_.client_position(window);
  // Twice: the first re-show is where the window used to drift.
  for (int round = 0; round < 2; ++round) {
    session_.request_close(window);
    ASSERT_TRUE(eventually([&] { return !window_shown(); }));
    EXPECT_FALSE(app->poll());
    ASSERT_TRUE(tray_->activate());
    EXPECT_TRUE(eventually([&] { return window_shown(); }));
    EXPECT_TRUE(eventually([&] { return session_.active_window() == main_window(); }));
    EXPECT_EQ(session_.client_size(window), std::make_pair(640, 430));
    EXPECT_TRUE(eventually([&] { return session_.client_position(window) == shown_at; },
                           std::chrono::seconds(5)))
        << "round " << round << ": shown at " << shown_at.first << "," << shown_at.second
        << ", again at " << session_.client_position(window).first << ","
        << session_.client_position(window).second;
  }
}

TEST_F(AppTest, ASecondStartHandsOverExitsZeroAndRaisesTheWindow) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  session_.request_close(*main_window());
  ASSERT_TRUE(eventually([&] { return !window_shown(); }));

  auto second = session_.start("second", {binary(), "--autostart"});
  EXPECT_EQ(second->wait(std::chrono::seconds(60)), 0) << session_.errors_of("second");
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_FALSE(app->poll());
}

// A start that the running copy does not take (it is stopped here) runs no second copy.
TEST_F(AppTest, AStartTheRunningCopyDoesNotTakeSaysSoInADialog) {
  auto app = start_app("app");
  // Its window, kept above others, would hide the dialog.
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  session_.request_close(*main_window());
  ASSERT_TRUE(eventually([&] { return !window_shown(); }));
  ASSERT_EQ(::kill(app->pid(), SIGSTOP), 0);
  auto second = session_.start("second", {binary()});
  expect_told_in_a_dialog(*second, "second",
                          "Ostrel is already running but did not take this start: it did not "
                          "answer within 10 s");
  ASSERT_EQ(::kill(app->pid(), SIGCONT), 0);
  EXPECT_FALSE(app->poll());
  EXPECT_TRUE(tray_->present());
}

// The running copy's window stays above others: the dialog of a start it does not take comes in
// front of it.
TEST_F(AppTest, TheDialogOfAStartNotTakenComesInFrontOfTheWindow) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  const unsigned long window = *main_window();
  ASSERT_EQ(::kill(app->pid(), SIGSTOP), 0);
  auto second = session_.start("second", {binary()});
  std::optional<unsigned long> dialog;
  ASSERT_TRUE(eventually([&] {
    auto found = session_.run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                               std::to_string(second->pid()), "--name", "^Ostrel$"});
    if (found.exit_code == 0) dialog = std::stoul(found.out);
    return dialog.has_value() || second->poll().has_value();
  }));
  ASSERT_TRUE(dialog) << session_.errors_of("second");
  // Above the window in the window manager's stacking order (bottom first).
  auto in_front = [&] {
    auto stacking = session_.run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<unsigned long> order;
    for (auto at = stacking.out.find("0x"); at != std::string::npos;
         at = stacking.out.find("0x", at + 2)) {
      order.push_back(std::stoul(stacking.out.substr(at), nullptr, 16));
    }
    const auto d = std::find(order.begin(), order.end(), *dialog);
    const auto w = std::find(order.begin(), order.end(), window);
    return d != order.end() && w != order.end() && d > w;
  };
  EXPECT_TRUE(eventually(in_front)) << "the dialog stays behind the window";
  session_.run({"import", "-window", "root",
                (fs::path(OSTREL_TEST_OUTPUT_DIR) / "not-taken-dialog-in-front.png").string()});
  session_.request_close(*dialog);
  EXPECT_EQ(second->wait(std::chrono::seconds(60)), 1) << session_.errors_of("second");
  ASSERT_EQ(::kill(app->pid(), SIGCONT), 0);
  EXPECT_FALSE(app->poll());
}

// Without a runtime folder the channel lives in a private folder in the data folder. Others can
// make folders in the shared temporary folder (a fixed name there once held it), not there.
TEST_F(AppTest, WithoutARuntimeFolderAFolderAnotherUserMadeChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
  const fs::path tmp = session_.root() / "tmp";
  fs::create_directory(tmp);
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
  const fs::path squatted = tmp / (std::string(OSTREL_APP_ID) + "-" + std::to_string(::getuid()));
  fs::create_directory(squatted);
  fs::permissions(squatted, fs::perms::owner_all);
  ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
  session_.set_env("TMPDIR", tmp.string());
  session_.set_env("XDG_RUNTIME_DIR", "");

  auto app = start_app("app");
  auto second = session_.start("second", {binary(), "--autostart"});
  EXPECT_EQ(second->wait(std::chrono::seconds(60)), 0)
      << "a second copy runs: " << session_.errors_of("second");
  EXPECT_FALSE(app->poll()) << session_.errors_of("app");
}

// Where the channel cannot be made, the start says so and does not run: it could not tell
// whether a copy runs already.
TEST_F(AppTest, AStartThatCannotMakeItsChannelSaysSoAndDoesNotRun) {
  session_.set_env("XDG_RUNTIME_DIR", "");
  const fs::path place = session_.data_home() / OSTREL_APP_ID / "instance";
  fs::create_directories(place);
  fs::permissions(place, fs::perms::all);

  auto start = session_.start("refused", {binary()});
  expect_told_in_a_dialog(*start, "refused",
                          "Ostrel did not start: it cannot make sure that only one copy of it "
                          "runs (" +
                              place.string() + " is not a private folder of this user).");
  EXPECT_FALSE(main_window());
  EXPECT_FALSE(fs::exists(place / "instance.sock"));
}

TEST_F(AppTest, TheSetupProgramsCloseHelperQuitsTheRunningApp) {
  auto idle = session_.start("close-idle", {OSTREL_CLOSE_HELPER});
  EXPECT_EQ(idle->wait(std::chrono::seconds(60)), 0) << session_.output_of("close-idle");
  EXPECT_NE(session_.output_of("close-idle").find("not running"), std::string::npos);

  auto app = start_app("app");
  auto close = session_.start("close", {OSTREL_CLOSE_HELPER});
  EXPECT_EQ(close->wait(std::chrono::seconds(60)), 10) << session_.output_of("close");
  // The helper returns only once the app's process has ended.
  EXPECT_EQ(app->poll(), std::optional<int>(0)) << session_.errors_of("app");
}

// scripts/stand-in asks the helper whether the app runs before it starts a server beside it: the
// helper finds the app wherever the app listens, with or without a runtime folder.
TEST_F(AppTest, TheCloseHelperFindsTheRunningAppWhereverItListens) {
  const std::string runtime = session_.env().at("XDG_RUNTIME_DIR");
  const std::string id = OSTREL_APP_ID;
  const struct {
    const char* name;
    bool runtime_folder;
    fs::path socket;
  } cases[] = {
      {"bare", false, session_.data_home() / id / "instance" / "instance.sock"},
      {"runtime", true, fs::path(runtime) / (id + ".sock")},
  };
  auto check = [&] { return session_.run({OSTREL_CLOSE_HELPER, "--check"}).exit_code; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.runtime_folder) {
      session_.set_env("XDG_RUNTIME_DIR", runtime);
    } else {
      session_.unset_env("XDG_RUNTIME_DIR");
    }
    const std::string name = std::string("app-") + c.name;
    auto app = session_.start(name, {binary()});
    const bool runs = eventually([&] { return check() == 3 || app->poll().has_value(); });
    ASSERT_TRUE(runs && !app->poll()) << session_.errors_of(name);
    EXPECT_TRUE(fs::exists(c.socket)) << c.socket;

    const std::string second_name = std::string("second-") + c.name;
    auto second = session_.start(second_name, {binary()});
    EXPECT_EQ(second->wait(std::chrono::seconds(60)), 0) << session_.errors_of(second_name);
    EXPECT_EQ(app_processes(), 1);

    const std::string close_name = std::string("close-") + c.name;
    auto close = session_.start(close_name, {OSTREL_CLOSE_HELPER, "--seconds", "30"});
    EXPECT_EQ(close->wait(std::chrono::seconds(60)), 10) << session_.output_of(close_name);
    EXPECT_EQ(app->poll(), std::optional<int>(0)) << session_.errors_of(name);
    EXPECT_EQ(app_processes(), 0);
    EXPECT_EQ(check(), 0);
  }
}

// A setup program that gave up on a copy that did not close must leave no request behind that
// ends it later. The copy is stopped whole here (on Windows its main thread alone is held).
TEST_F(AppTest, AQuitRequestThatTheHelperGaveUpOnLapses) {
  auto app = start_app("app");
  ASSERT_EQ(::kill(app->pid(), SIGSTOP), 0);
  auto close = session_.start("close", {OSTREL_CLOSE_HELPER, "--seconds", "2"});
  EXPECT_EQ(close->wait(std::chrono::seconds(60)), 1) << session_.output_of("close");
  EXPECT_NE(session_.output_of("close").find("Ostrel is still running: "), std::string::npos)
      << session_.output_of("close");
  ASSERT_EQ(::kill(app->pid(), SIGCONT), 0);

  EXPECT_FALSE(eventually([&] { return app->poll().has_value(); }, std::chrono::seconds(5)))
      << "ended by a request nobody waited for any more";
  EXPECT_TRUE(tray_->present());
  // It still takes the next request.
  auto again = session_.start("close-again", {OSTREL_CLOSE_HELPER});
  EXPECT_EQ(again->wait(std::chrono::seconds(60)), 10) << session_.output_of("close-again");
  EXPECT_EQ(app->poll(), std::optional<int>(0));
}

TEST_F(AppTest, MenuTogglesFollowThePreferenceAndTheRegistration) {
  auto app = start_app("app");
  ASSERT_TRUE(fs::exists(autostart_entry()));

  ASSERT_TRUE(tray_->click(5));  // Launch in background
  ASSERT_TRUE(eventually([&] { return fs::exists(prefs()); }));
  EXPECT_TRUE(eventually([&] { return read_file(prefs()) == R"({"launch_in_background":true})"; }));
  EXPECT_EQ(toggle_state("Launch in background"), 1);
  ASSERT_TRUE(tray_->click(5));
  EXPECT_TRUE(
      eventually([&] { return read_file(prefs()) == R"({"launch_in_background":false})"; }));

  ASSERT_TRUE(tray_->click(4));  // Start on login: registered, so switched off
  EXPECT_TRUE(eventually([&] { return !fs::exists(autostart_entry()); }));
  EXPECT_EQ(toggle_state("Start on login"), 0);
  ASSERT_TRUE(tray_->click(4));
  EXPECT_TRUE(eventually([&] { return fs::exists(autostart_entry()); }));

  // Removed behind the menu's back: the menu shows it off as it opens, and the next click
  // registers again.
  fs::remove(autostart_entry());
  EXPECT_EQ(toggle_state("Start on login"), 0);
  ASSERT_TRUE(tray_->click(4));
  EXPECT_TRUE(eventually([&] { return fs::exists(autostart_entry()); }));
}

// The marks show the state as it is each time the menu opens, whatever changed it meanwhile, and
// a click asks for the opposite of what its mark showed.
TEST_F(AppTest, TheMenuShowsTheStateAsItOpensAndAClickTurnsOverWhatItShowed) {
  auto app = start_app("app");
  ASSERT_EQ(toggle_state("Start on login"), 1);

  // Switched off in the desktop's startup settings, which keep the file and mark it.
  write_file(autostart_entry(), read_file(autostart_entry()) + "Hidden=true\n");
  EXPECT_EQ(tray_->about_to_show(), std::optional<bool>(true));
  EXPECT_EQ(toggle_state("Start on login"), 0);
  // On again from the menu: the entry without the mark.
  ASSERT_TRUE(tray_->click(4));
  EXPECT_TRUE(
      eventually([&] { return read_file(autostart_entry()).find("Hidden") == std::string::npos; }));
  EXPECT_EQ(toggle_state("Start on login"), 1);
  EXPECT_EQ(tray_->about_to_show(), std::optional<bool>(false));

  // Shown on, then removed before the click: the user asked for off, and off it stays. The click
  // after it, taken in order, tells when it has been acted on.
  fs::remove(autostart_entry());
  ASSERT_TRUE(tray_->click(4));
  ASSERT_TRUE(tray_->click(5));  // Launch in background
  ASSERT_TRUE(eventually([&] { return fs::exists(prefs()); }));
  EXPECT_FALSE(fs::exists(autostart_entry()));
  EXPECT_EQ(toggle_state("Start on login"), 0);

  // The preference the same way.
  EXPECT_EQ(toggle_state("Launch in background"), 1);
  write_prefs(false);
  EXPECT_EQ(toggle_state("Launch in background"), 0);
  ASSERT_TRUE(tray_->click(5));
  EXPECT_TRUE(eventually([&] { return read_file(prefs()) == R"({"launch_in_background":true})"; }));
}

TEST_F(AppTest, WithPreferencesPresentAStartLeavesStartOnLoginOff) {
  write_prefs(false);
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_FALSE(fs::exists(autostart_entry()));
  EXPECT_EQ(toggle_state("Start on login"), 0);
}

// Only the first start turns start on login on; an "off" from the menu outlasts restarts. Each
// start's setup has run once its tray icon is up.
TEST_F(AppTest, StartOnLoginStaysOffOnceTheUserSwitchedItOff) {
  auto app = start_app("first");
  ASSERT_TRUE(fs::exists(autostart_entry()));
  ASSERT_TRUE(tray_->click(4));  // Start on login
  EXPECT_TRUE(eventually([&] { return !fs::exists(autostart_entry()); }));
  ASSERT_TRUE(tray_->click(7));  // Quit Ostrel
  ASSERT_EQ(app->wait(std::chrono::seconds(60)), 0);

  app = start_app("second");
  EXPECT_FALSE(fs::exists(autostart_entry()));
  EXPECT_EQ(toggle_state("Start on login"), 0);
}

// Earlier versions made the data folder at every start but wrote nothing into it until the user
// chose something.
TEST_F(AppTest, AnEarlierVersionsDataFolderMakesNoFirstStart) {
  fs::create_directories(data_folder());
  auto app = start_app("app");
  EXPECT_FALSE(fs::exists(autostart_entry()));
  EXPECT_EQ(toggle_state("Start on login"), 0);
}

TEST_F(AppTest, AutostartWithTheBackgroundPreferenceStartsHidden) {
  write_prefs(true);
  auto app = start_app("app", {"--autostart"});
  // Created visible by the framework, hidden by setup right after the tray icon is up.
  ASSERT_TRUE(eventually([&] { return main_window().has_value() && !window_shown(); }));
  EXPECT_EQ(toggle_state("Launch in background"), 1);
  ASSERT_TRUE(tray_->activate());
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
}

TEST_F(AppTest, WithoutAutostartTheBackgroundPreferenceStillShowsTheWindow) {
  write_prefs(true);
  auto app = start_app("app");
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
}

// A run killed during a download leaves its private download folder, with an empty or partial
// package, in the temporary folder; the next start removes it, and nothing else there.
TEST_F(AppTest, AStartRemovesTheDownloadsAKilledRunLeft) {
  const fs::path temp = session_.root() / "tmp";
  fs::create_directories(temp / "ostrel-download-Kk3Lm9");
  write_file(temp / "ostrel-download-Kk3Lm9" / "package", "");
  fs::create_directories(temp / "ostrel-download-Pq7Rs2" / "package_extracted");
  write_file(temp / "ostrel-download-Pq7Rs2" / "package", "PK\x03\x04 cut short");
  write_file(temp / "Tessel.zxp", "not ours");
  session_.set_env("TMPDIR", temp.string());
  auto app = start_app("app");
  EXPECT_TRUE(eventually([&] {
    return !fs::exists(temp / "ostrel-download-Kk3Lm9") &&
           !fs::exists(temp / "ostrel-download-Pq7Rs2");
  }));
  EXPECT_EQ(read_file(temp / "Tessel.zxp"), "not ours");
}

// As the update restart does: quit while a panel is connected and start again at once. The old
// run's connections still hold the port, and the new run serves anyway.
TEST_F(AppTest, ARestartWithAPanelConnectedServesAgain) {
  auto app = start_app("app");
  std::optional<WsClient> panel;
  ASSERT_TRUE(eventually([&] {
    auto client = WsClient::connect(25528);
    if (!client || !client->request("first run")) return false;
    panel = std::move(client).value();
    return true;
  }));
  ASSERT_TRUE(tray_->click(7));
  ASSERT_EQ(app->wait(std::chrono::seconds(60)), 0);

  auto again = start_app("again");
  EXPECT_TRUE(eventually([&] {
    auto client = WsClient::connect(25528);
    return client && client->request("second run").ok();
  })) << session_.errors_of("again");
  EXPECT_EQ(session_.errors_of("again").find("Failed to bind"), std::string::npos)
      << session_.errors_of("again");
}

// Quit, then start again at once: the new start must not hand its arguments to the run that is
// quitting (nothing would be left running), and it ends serving, or saying why it cannot.
TEST_F(AppTest, QuitThenStartAtOnceLeavesExactlyOneRunServing) {
  auto serving = [&](const std::string& name) {
    return session_.output_of(name).find("WebSocket server running on ws://127.0.0.1:25528") !=
           std::string::npos;
  };
  auto refused = [&](const std::string& name) {
    return session_.errors_of(name).find("Failed to bind WebSocket server") != std::string::npos;
  };
  auto running = start_app("run0");
  ASSERT_TRUE(eventually([&] { return serving("run0"); })) << session_.errors_of("run0");

  for (int cycle = 1; cycle <= 20; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const std::string name = "run" + std::to_string(cycle);
    ASSERT_TRUE(tray_->click(7));  // Quit Ostrel
    auto next = session_.start(name, {binary()});
    ASSERT_EQ(running->wait(std::chrono::seconds(60)), 0);

    const bool settled =
        eventually([&] { return serving(name) || refused(name) || next->poll().has_value(); },
                   std::chrono::seconds(30));
    ASSERT_TRUE(settled) << "neither serving nor saying why: " << session_.errors_of(name);
    ASSERT_FALSE(next->poll()) << "handed over to the run that was quitting, and nothing runs: "
                               << session_.errors_of(name);
    ASSERT_TRUE(serving(name)) << session_.errors_of(name);
    EXPECT_TRUE(eventually([&] {
      auto client = WsClient::connect(25528);
      return client && client->request("cycle").ok();
    }));
    tray_ =
        std::make_unique<TrayClient>(session_.env().at("DBUS_SESSION_BUS_ADDRESS"), next->pid());
    ASSERT_TRUE(eventually([&] { return tray_->present(); }));
    running = std::move(next);
  }
}

TEST_F(AppTest, ATakenPortLeavesTheAppRunning) {
  const int fd = hold_service_port();
  ASSERT_GE(fd, 0);

  auto app = start_app("app");
  EXPECT_TRUE(eventually([&] {
    return session_.errors_of("app").find("Failed to bind WebSocket server") != std::string::npos;
  })) << session_.errors_of("app");
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_FALSE(app->poll());
  ASSERT_TRUE(tray_->click(7));
  EXPECT_EQ(app->wait(std::chrono::seconds(60)), 0);
  ::close(fd);
}

}  // namespace
