// ostrel.exe as a user runs it: under Wine in a private desktop session with its own network, X
// server, window manager and Wine prefix. Wine has no WebView2 runtime, so the window shows the
// notice instead of the page; the tray, the menu, the single instance and the tool service work
// as on Windows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "service_check.h"
#include "support/temp_dir.h"
#include "wine/wine_desktop.h"

namespace fs = std::filesystem;
using namespace ostrel::test;

namespace {

constexpr const char* kTitle = "Ostrel";
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The user's switches in Task Manager and Settings: a first byte that is odd means off.
constexpr const char* kApprovedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const char* kSwitchedOff = "030000000000000000000000";
constexpr const char* kPersonalize =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

fs::path from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// The tray menu's items by their place, separators not counted.
enum MenuChoice {
  kCheckForUpdates = 1,
  kDocumentation = 2,
  kStartOnLogin = 3,
  kLaunchInBackground = 4,
  kQuit = 5,
};

// Keeps what a test's session shows at its first failure, while the programs still run (a test
// ends them when it lets go of them), in <OSTREL_TEST_OUTPUT_DIR>/<suite>.<test>/failure-<n>: the
// screen, the windows, each program's state and output, and the failure itself.
class KeepOnFailure : public ::testing::EmptyTestEventListener {
 public:
  // `test` names the folder. (Google Test holds its lock while it reports a failure, so the
  // running test cannot be asked for there.)
  static void watch(DesktopSession* session, std::string test = {}) {
    watched_ = session;
    test_ = std::move(test);
  }

  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    const char* out = std::getenv("OSTREL_TEST_OUTPUT_DIR");
    if (!result.failed() || !watched_ || !out) return;
    DesktopSession* session = std::exchange(watched_, nullptr);
    const fs::path folder = fs::path(out) / test_;
    // A folder of its own for each failure: a second try, or another run of the same test at
    // the same time, keeps what the first one kept.
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path kept;
    for (int n = 1; kept.empty() && n < 1000; ++n) {
      if (fs::create_directory(folder / ("failure-" + std::to_string(n)), ec)) {
        kept = folder / ("failure-" + std::to_string(n));
      }
    }
    if (kept.empty()) return;
    std::ofstream(kept / "failure.txt")
        << (result.file_name() ? result.file_name() : "") << ":" << result.line_number() << "\n"
        << result.message() << "\n";
    session->keep(kept);
    std::fprintf(stderr, "What the session showed is kept in %s\n", kept.c_str());
  }

 private:
  static inline DesktopSession* watched_ = nullptr;
  static inline std::string test_;
};

class OstrelExeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool installed = [] {
      ::testing::UnitTest::GetInstance()->listeners().Append(new KeepOnFailure);
      return true;
    }();
    (void)installed;
  }
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    KeepOnFailure::watch(&session(), std::string(test->test_suite_name()) + "." + test->name());
  }
  void TearDown() override { KeepOnFailure::watch(nullptr); }

  DesktopSession& session() { return desktop_.session(); }

  // Starts the program and waits for its tray icon, which setup makes last but one.
  std::unique_ptr<Child> start_app(const std::string& name, std::vector<std::string> args = {}) {
    auto app = desktop_.start(name, std::move(args));
    const bool up = eventually([&] { return desktop_.tray_window() || app->poll().has_value(); });
    EXPECT_TRUE(up && !app->poll()) << session().errors_of(name);
    return app;
  }

  std::optional<unsigned long> main_window() { return session().find_window(kTitle); }
  bool window_shown() {
    auto w = main_window();
    return w && session().is_viewable(*w);
  }
  bool window_active() { return desktop_.foreground_title() == kTitle; }

  // Opens the tray menu with a right click and picks an item (0: closes it without a choice).
  bool choose(int item) {
    // Clicked again when no menu shows: a click can land while the notification area is still
    // being moved aside.
    for (int attempt = 0; attempt < 6; ++attempt) {
      if (!eventually([&] { return desktop_.click_tray_icon(3); }, std::chrono::seconds(10))) {
        continue;
      }
      if (eventually(
              [&] {
                return desktop_.probe({"choose", std::to_string(item)}).exit_code == 0;
              },
              std::chrono::seconds(10))) {
        return true;
      }
    }
    return false;
  }

  std::optional<std::string> run_value() { return desktop_.registry_value(kRunKey, "Ostrel"); }
  std::optional<std::string> approval() { return desktop_.registry_binary(kApprovedKey, "Ostrel"); }
  bool switch_off_in_settings() {
    return desktop_.set_registry_value(std::string("HKCU\\") + kApprovedKey, "Ostrel", "REG_BINARY",
                                       kSwitchedOff);
  }
  // Quits through the tray menu; the notification area is gone with the icon, so that the next
  // start's icon is the one found.
  void quit(Child& app) {
    ASSERT_TRUE(choose(kQuit));
    EXPECT_EQ(app.wait(std::chrono::seconds(60)), 0);
    EXPECT_TRUE(eventually([&] { return !desktop_.tray_window(); }));
  }
  fs::path prefs() { return desktop_.roaming_app_data() / "Ostrel" / "App" / "prefs.json"; }

  // A screenshot of one window with more colours than a bare background has, kept for a person
  // to look at.
  bool drawn(unsigned long window, const std::string& keep_as, int min_colours) {
    return eventually(
        [&] {
          const auto shot = screenshot(window, keep_as);
          if (!shot) return false;
          auto colours = session().run({"identify", "-format", "%k", shot->string()});
          return colours.exit_code == 0 && std::atoi(colours.out.c_str()) >= min_colours;
        },
        std::chrono::seconds(30));
  }

  // A screenshot of a window in the session's folder, also kept in OSTREL_TEST_OUTPUT_DIR when
  // that is set.
  std::optional<fs::path> screenshot(unsigned long window, const std::string& keep_as) {
    const fs::path shot = session().root() / keep_as;
    if (session().run({"import", "-window", std::to_string(window), shot.string()}).exit_code !=
        0) {
      return std::nullopt;
    }
    if (const char* out = std::getenv("OSTREL_TEST_OUTPUT_DIR")) {
      std::error_code ec;
      fs::copy_file(shot, fs::path(out) / keep_as, fs::copy_options::overwrite_existing, ec);
    }
    return shot;
  }

  // The darkest and lightest grey levels (0 to 1) of a window's screenshot.
  std::optional<std::pair<double, double>> grey_range(unsigned long window,
                                                      const std::string& keep_as) {
    const auto shot = screenshot(window, keep_as);
    if (!shot) return std::nullopt;
    auto levels = session().run({"convert", shot->string(), "-colorspace", "Gray", "-format",
                                 "%[fx:minima] %[fx:maxima]", "info:"});
    double darkest = 0, lightest = 0;
    if (levels.exit_code != 0 ||
        std::sscanf(levels.out.c_str(), "%lf %lf", &darkest, &lightest) != 2) {
      return std::nullopt;
    }
    return std::make_pair(darkest, lightest);
  }

  // A window's top left pixel ("RRGGBB") with its darkest and lightest grey levels (0 to 1).
  struct Look {
    std::string corner;
    double darkest = 0;
    double lightest = 0;
  };
  std::optional<Look> look(unsigned long window, const std::string& keep_as) {
    const auto shot = screenshot(window, keep_as);
    if (!shot) return std::nullopt;
    auto info = session().run({"convert", shot->string(), "-format",
                               "%[hex:u.p{0,0}] %[fx:minima] %[fx:maxima]", "info:"});
    Look l;
    char corner[16] = {};
    if (info.exit_code != 0 ||
        std::sscanf(info.out.c_str(), "%15s %lf %lf", corner, &l.darkest, &l.lightest) != 3) {
      return std::nullopt;
    }
    l.corner = corner;
    return l;
  }
  static std::string describe(const std::optional<Look>& l) {
    return l ? l->corner + " " + std::to_string(l->darkest) + " " + std::to_string(l->lightest)
             : "none";
  }

  // The tray mark against a taskbar of the given mode at `dpi`, then after the user switched the
  // mode. Wine's notification area takes the menu colour, so that colour stands in for the
  // taskbar's; the setting the program reads is Windows' own.
  void expect_tray_mark_follows_taskbar(bool light, int dpi) {
    ASSERT_TRUE(desktop_.set_registry_value(kPersonalize, "SystemUsesLightTheme", "REG_DWORD",
                                            light ? "1" : "0"));
    ASSERT_TRUE(desktop_.set_registry_value("HKCU\\Control Panel\\Colors", "Menu", "REG_SZ",
                                            light ? "240 240 240" : "40 40 48"));
    ASSERT_TRUE(desktop_.set_registry_value("HKCU\\Control Panel\\Desktop", "LogPixels",
                                            "REG_DWORD", std::to_string(dpi)));
    // Colours and scale are read when Wine's desktop starts, which `reg` did: it ends first.
    ASSERT_EQ(session().run({"wineserver", "-w"}).exit_code, 0);
    auto app = start_app("app");
    auto tray = desktop_.tray_window();
    ASSERT_TRUE(tray);
    const std::string name = std::string("ostrel-exe-tray-") + (light ? "light-" : "dark-") +
                             std::to_string(dpi * 100 / 96);
    std::optional<std::pair<double, double>> range;
    // White on dark: something much lighter than the taskbar; dark on light: much darker.
    EXPECT_TRUE(eventually(
        [&] {
          range = grey_range(*tray, name + ".png");
          return range && (light ? range->first < 0.3 : range->second > 0.8);
        },
        std::chrono::seconds(30)))
        << (range ? std::to_string(range->first) + " " + std::to_string(range->second) : "none");

    // The user switches the taskbar to the other mode: the image follows, no restart needed.
    ASSERT_TRUE(desktop_.set_registry_value(kPersonalize, "SystemUsesLightTheme", "REG_DWORD",
                                            light ? "0" : "1"));
    ASSERT_EQ(desktop_.probe({"setting", "ImmersiveColorSet"}).exit_code, 0);
    EXPECT_TRUE(eventually(
        [&] {
          range = grey_range(*tray, name + "-switched.png");
          return range && (light ? range->first > 0.7 : range->second < 0.5);
        },
        std::chrono::seconds(30)))
        << (range ? std::to_string(range->first) + " " + std::to_string(range->second) : "none");
    EXPECT_FALSE(app->poll());
  }

  WineDesktop desktop_;
};

TEST_F(OstrelExeTest, FirstStartShowsTheNoticeTheTrayAndTheService) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); })) << session().errors_of("app");
  const unsigned long window = *main_window();

  // The window as its record says: the client area set by setup, above others, no taskbar
  // button, no resizing, minimising or maximising.
  EXPECT_TRUE(eventually([&] { return session().client_size(window) == std::make_pair(640, 430); }))
      << session().client_size(window).first << "x" << session().client_size(window).second;
  auto state = session().wm_state(window);
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
  EXPECT_EQ(session().motif_functions(window), std::optional<unsigned long>((1u << 2) | (1u << 5)));

  // No WebView2 runtime here: the notice with the download address instead of the page.
  auto texts = desktop_.probe({"texts", kTitle});
  EXPECT_NE(texts.out.find("needs the Microsoft Edge WebView2 Runtime"), std::string::npos)
      << texts.out;
  // The link leads to the runtime's installer for end users.
  EXPECT_NE(texts.out.find("https://go.microsoft.com/fwlink/p/?LinkId=2124703"), std::string::npos)
      << texts.out;
  EXPECT_NE(session().errors_of("app").find("the web view cannot start: "), std::string::npos);
  EXPECT_TRUE(drawn(window, "ostrel-exe-window.png", 3)) << "the window stayed blank";

  // The tray icon in Wine's notification area.
  auto tray = desktop_.tray_window();
  ASSERT_TRUE(tray);
  EXPECT_TRUE(drawn(*tray, "ostrel-exe-tray.png", 8)) << "no icon in the notification area";

  // First run: start on login registered for this executable, no preferences written.
  auto run = run_value();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->front(), '"');
  EXPECT_TRUE(run->ends_with("\\ostrel.exe\" --autostart")) << *run;
  EXPECT_FALSE(fs::exists(prefs()));

  // The tool service answers the same requests as on Linux.
  expect_tool_service_answers(session(), "app");

  ASSERT_TRUE(choose(kQuit));
  EXPECT_EQ(app->wait(std::chrono::seconds(60)), 0);
}

TEST_F(OstrelExeTest, CloseHidesAndTheTrayIconShowsAgain) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  session().request_close(*main_window());
  ASSERT_TRUE(eventually([&] { return !window_shown(); }));
  EXPECT_FALSE(app->poll());

  // A right click opens the menu and leaves the window hidden.
  ASSERT_TRUE(choose(0));
  EXPECT_FALSE(window_shown());

  ASSERT_TRUE(desktop_.click_tray_icon(1));
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_TRUE(eventually([&] { return window_active(); }));
  EXPECT_EQ(session().client_size(*main_window()), std::make_pair(640, 430));
}

TEST_F(OstrelExeTest, ASecondStartExitsZeroAndBringsTheWindowForward) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  session().request_close(*main_window());
  ASSERT_TRUE(eventually([&] { return !window_shown(); }));

  // The elevated mode runs beside the running instance and ends with its own code (2: missing
  // argument) without reaching it.
  auto elevated = desktop_.start("elevated", {"--elevated-remove-aex"});
  EXPECT_EQ(elevated->wait(std::chrono::seconds(60)), 2) << session().errors_of("elevated");
  EXPECT_FALSE(window_shown());

  auto second = desktop_.start("second", {"--autostart"});
  EXPECT_EQ(second->wait(std::chrono::seconds(60)), 0) << session().errors_of("second");
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_TRUE(eventually([&] { return window_active(); }));
  EXPECT_FALSE(app->poll());
}

// While the running copy's main thread is held (at an elevation prompt, say), later starts are
// still taken: each ends with 0, and no second copy runs.
TEST_F(OstrelExeTest, StartsWhileTheMainThreadIsHeldAllHandOver) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  session().request_close(*main_window());
  ASSERT_TRUE(eventually([&] { return !window_shown(); }));

  ASSERT_EQ(desktop_.probe({"hold", kTitle}).exit_code, 0);
  std::vector<std::unique_ptr<Child>> starts;
  for (int i = 1; i <= 3; ++i) starts.push_back(desktop_.start("start" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) {
    const std::string name = "start" + std::to_string(i + 1);
    EXPECT_EQ(starts[i]->wait(std::chrono::seconds(60)), 0) << name << session().errors_of(name);
  }
  EXPECT_EQ(desktop_.probe({"count", "Ostrel.Window"}).out, "1\n") << "a second copy runs";
  ASSERT_EQ(desktop_.probe({"free", kTitle}).exit_code, 0);

  // What the starts asked for is done once the thread is free: the window comes forward.
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_FALSE(app->poll());
  expect_tool_service_answers(session(), "app");
}

// A start that the running copy does not take (every thread of it is held here) runs no second
// copy, and says why in a message box: nobody reads a GUI program's standard error.
TEST_F(OstrelExeTest, AStartThatIsNotTakenSaysSoInAMessageBox) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  session().request_close(*main_window());
  ASSERT_TRUE(eventually([&] { return !window_shown(); }));

  ASSERT_EQ(desktop_.probe({"hold-all", kTitle}).exit_code, 0);
  auto second = desktop_.start("second");
  std::string texts;
  ASSERT_TRUE(eventually(
      [&] {
        // The box's window comes before its controls: wait for its message, not the window.
        auto box = desktop_.probe({"box", kTitle});
        texts = box.out;
        return (box.exit_code == 0 && texts.find("did not take this start") != std::string::npos) ||
               second->poll().has_value();
      },
      std::chrono::seconds(120)))
      << session().errors_of("second");
  EXPECT_NE(texts.find("Ostrel is already running but did not take this start: it did not answer "
                       "within 10 s"),
            std::string::npos)
      << texts;
  EXPECT_FALSE(second->poll()) << "ended without waiting for the box";
  // Kept for a person to look at.
  if (const char* out = std::getenv("OSTREL_TEST_OUTPUT_DIR")) {
    session().run({"import", "-window", "root", (fs::path(out) / "not-taken-box.png").string()});
  }
  ASSERT_EQ(desktop_.probe({"box", kTitle, "OK"}).exit_code, 0);
  EXPECT_EQ(second->wait(std::chrono::seconds(60)), 1) << session().errors_of("second");
  EXPECT_NE(session().errors_of("second").find("Ostrel is already running but did not take"),
            std::string::npos)
      << session().errors_of("second");

  ASSERT_EQ(desktop_.probe({"free-all", kTitle}).exit_code, 0);
  EXPECT_EQ(desktop_.probe({"count", "Ostrel.Window"}).out, "1\n") << "a second copy runs";
  EXPECT_FALSE(app->poll());
  expect_tool_service_answers(session(), "app");
}

// The window stays above others, so the box of a start it does not take is top-most too, and comes
// in front of it. While the copy stays hung, later starts find its channel busy, which is the same
// for the user: they say the same.
TEST_F(OstrelExeTest, ABoxOfAStartThatIsNotTakenComesInFrontOfTheWindow) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  const unsigned long window = *main_window();
  ASSERT_EQ(desktop_.probe({"hold-all", kTitle}).exit_code, 0);

  // Whether a window of that title other than the program's is above it in the window manager's
  // stacking order (bottom first).
  auto box_in_front = [&] {
    auto stacking = session().run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    auto found =
        session().run({"xdotool", "search", "--all", "--onlyvisible", "--name", "^Ostrel$"});
    std::set<unsigned long> boxes;
    std::istringstream ids(found.out);
    for (unsigned long id; ids >> id;) {
      if (id != window) boxes.insert(id);
    }
    bool window_seen = false;
    bool box_above = false;
    for (std::size_t at = stacking.out.find("0x"); at != std::string::npos;
         at = stacking.out.find("0x", at + 2)) {
      const unsigned long id = std::stoul(stacking.out.substr(at), nullptr, 16);
      if (id == window) {
        window_seen = true;
        box_above = false;
      } else if (boxes.count(id)) {
        box_above = window_seen;
      }
    }
    return box_above;
  };

  for (const std::string name : {"second", "third"}) {
    SCOPED_TRACE(name);
    auto start = desktop_.start(name);
    std::string texts;
    ASSERT_TRUE(eventually(
        [&] {
          auto box = desktop_.probe({"box", kTitle});
          texts = box.out;
          return (box.exit_code == 0 && texts.find("did not take") != std::string::npos) ||
                 start->poll().has_value();
        },
        std::chrono::seconds(120)))
        << session().errors_of(name);
    EXPECT_NE(texts.find("Ostrel is already running but did not take this start: it did not "
                         "answer within 10 s"),
              std::string::npos)
        << texts;
    EXPECT_EQ(desktop_.probe({"box-topmost", kTitle}).out, "yes\n");
    EXPECT_TRUE(eventually(box_in_front)) << "the box stays behind the window";
    if (const char* out = std::getenv("OSTREL_TEST_OUTPUT_DIR")) {
      session().run({"import", "-window", "root",
                     (fs::path(out) / ("not-taken-box-" + name + ".png")).string()});
    }
    ASSERT_EQ(desktop_.probe({"box", kTitle, "OK"}).exit_code, 0);
    EXPECT_EQ(start->wait(std::chrono::seconds(60)), 1) << session().errors_of(name);
  }

  ASSERT_EQ(desktop_.probe({"free-all", kTitle}).exit_code, 0);
  EXPECT_EQ(desktop_.probe({"count", "Ostrel.Window"}).out, "1\n") << "a second copy runs";
  EXPECT_FALSE(app->poll());
}

// Quit, then start again at once: the new start must not hand its arguments to the copy that is
// quitting (nothing would be left running), and it ends serving.
TEST_F(OstrelExeTest, QuitThenStartAtOnceLeavesExactlyOneRunServing) {
  auto serving = [&](const std::string& name) {
    return session().output_of(name).find("WebSocket server running on ws://127.0.0.1:25528") !=
           std::string::npos;
  };
  auto refused = [&](const std::string& name) {
    return session().errors_of(name).find("Failed to bind WebSocket server") != std::string::npos;
  };
  auto running = start_app("run0");
  ASSERT_TRUE(eventually([&] { return serving("run0"); })) << session().errors_of("run0");

  for (int cycle = 1; cycle <= 20; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const std::string name = "run" + std::to_string(cycle);
    ASSERT_TRUE(choose(kQuit));
    auto next = desktop_.start(name);
    ASSERT_EQ(running->wait(std::chrono::seconds(60)), 0);

    const bool settled =
        eventually([&] { return serving(name) || refused(name) || next->poll().has_value(); },
                   std::chrono::seconds(60));
    ASSERT_TRUE(settled) << "neither serving nor saying why: " << session().errors_of(name);
    ASSERT_FALSE(next->poll()) << "handed over to the copy that was quitting, and nothing runs: "
                               << session().errors_of(name);
    ASSERT_TRUE(serving(name)) << session().errors_of(name);
    EXPECT_TRUE(eventually([&] {
      return desktop_.probe({"count", "Ostrel.Window"}).out == "1\n";
    })) << "another copy runs";
    running = std::move(next);
  }
}

TEST_F(OstrelExeTest, MenuItemsActInTheirOrder) {
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  ASSERT_TRUE(run_value());

  ASSERT_TRUE(choose(kLaunchInBackground));
  EXPECT_TRUE(eventually([&] {
    return fs::exists(prefs()) && read_file(prefs()) == R"({"launch_in_background":true})";
  }));
  // Registered, so switched off; then on again.
  ASSERT_TRUE(choose(kStartOnLogin));
  EXPECT_TRUE(eventually([&] { return !run_value(); }));
  ASSERT_TRUE(choose(kStartOnLogin));
  EXPECT_TRUE(eventually([&] { return run_value().has_value(); }));

  session().request_close(*main_window());
  ASSERT_TRUE(eventually([&] { return !window_shown(); }));
  ASSERT_TRUE(choose(kCheckForUpdates));
  EXPECT_TRUE(eventually([&] { return window_shown(); }));

  ASSERT_TRUE(choose(kQuit));
  EXPECT_EQ(app->wait(std::chrono::seconds(60)), 0);
}

// The start-on-login mark shows the state as it is each time the menu opens, and a click asks for
// the opposite of what the mark showed. The menu lives in the program, so its marks are counted
// on the screen (the shots are kept): launch in background is on until the end, so two marks mean
// start on login is on.
TEST_F(OstrelExeTest, TheStartOnLoginMarkShowsTheStateAsTheMenuOpens) {
  fs::create_directories(prefs().parent_path());
  write_file(prefs(), R"({"launch_in_background":true})");
  const std::string run_key = std::string("HKCU\\") + kRunKey;
  ASSERT_TRUE(desktop_.set_registry_value(run_key, "Ostrel", "REG_SZ", "ostrel.exe --autostart"));
  auto remove_run_value = [&] {
    return session().run({"wine", "reg", "delete", run_key, "/v", "Ostrel", "/f"}).exit_code == 0;
  };
  auto app = start_app("app");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));

  auto open_menu = [&] {
    for (int attempt = 0; attempt < 6; ++attempt) {
      if (!eventually([&] { return desktop_.click_tray_icon(3); }, std::chrono::seconds(10))) {
        continue;
      }
      if (eventually([&] { return desktop_.probe({"menu-rect"}).exit_code == 0; },
                     std::chrono::seconds(10))) {
        return true;
      }
    }
    return false;
  };
  // Check marks in the open menu's left margin.
  int shot = 0;
  auto marks_shown = [&]() -> int {
    long left = 0, top = 0, right = 0, bottom = 0;
    if (std::sscanf(desktop_.probe({"menu-rect"}).out.c_str(), "%ld %ld %ld %ld", &left, &top,
                    &right, &bottom) != 4) {
      return -1;
    }
    const std::string name = "start-on-login-menu-" + std::to_string(++shot) + ".png";
    const fs::path whole = session().root() / name;
    if (session().run({"import", "-window", "root", whole.string()}).exit_code != 0) return -1;
    const std::string area = std::to_string(right - left) + "x" + std::to_string(bottom - top) +
                             "+" + std::to_string(left) + "+" + std::to_string(top);
    const fs::path menu = session().root() / ("menu-" + name);
    if (session()
            .run({"convert", whole.string(), "-crop", area, "+repage", menu.string()})
            .exit_code != 0) {
      return -1;
    }
    if (const char* out = std::getenv("OSTREL_TEST_OUTPUT_DIR")) {
      std::error_code ec;
      fs::copy_file(menu, fs::path(out) / name, fs::copy_options::overwrite_existing, ec);
    }
    // The marks' column, right of the separators' start and left of the texts. A row of a mark
    // has light and dark pixels there whatever the menu's colours; a separator's row is even.
    const int height = static_cast<int>(bottom - top);
    auto pixels =
        session().run({"convert", menu.string(), "-crop", "11x" + std::to_string(height) + "+5+0",
                       "+repage", "-colorspace", "Gray", "-depth", "8", "txt:-"});
    if (pixels.exit_code != 0) return -1;
    std::vector<int> darkest(height, 255), lightest(height, 0);
    std::istringstream lines(pixels.out);
    for (std::string line; std::getline(lines, line);) {
      int x = 0, y = 0, grey = 0;
      if (std::sscanf(line.c_str(), "%d,%d: (%d", &x, &y, &grey) != 3 || y < 0 || y >= height) {
        continue;
      }
      darkest[y] = std::min(darkest[y], grey);
      lightest[y] = std::max(lightest[y], grey);
    }
    int runs = 0, run = 0;
    for (int y = 0; y <= height; ++y) {
      if (y < height && lightest[y] - darkest[y] > 60) {
        ++run;
        continue;
      }
      if (run >= 3) ++runs;
      run = 0;
    }
    return runs;
  };
  auto marks_as_menu_opens = [&] {
    if (!open_menu()) return -1;
    const int marks = marks_shown();
    EXPECT_EQ(desktop_.probe({"choose", "0"}).exit_code, 0);
    EXPECT_TRUE(eventually([&] { return desktop_.probe({"menu-rect"}).exit_code != 0; }));
    return marks;
  };
  EXPECT_EQ(marks_as_menu_opens(), 2);

  // Switched off behind the program's back: the menu shows it off, and a click turns it on.
  ASSERT_TRUE(remove_run_value());
  EXPECT_EQ(marks_as_menu_opens(), 1);
  ASSERT_TRUE(choose(kStartOnLogin));
  EXPECT_TRUE(eventually([&] { return run_value().has_value(); }));
  EXPECT_EQ(marks_as_menu_opens(), 2);

  // Shown on, then switched off while the menu is open: the click asked for off, and off it stays.
  // The choice after it is taken in order, so once that is done this one is too.
  ASSERT_TRUE(open_menu());
  ASSERT_TRUE(remove_run_value());
  ASSERT_EQ(desktop_.probe({"choose", std::to_string(kStartOnLogin)}).exit_code, 0);
  ASSERT_TRUE(choose(kLaunchInBackground));
  ASSERT_TRUE(
      eventually([&] { return read_file(prefs()) == R"({"launch_in_background":false})"; }));
  EXPECT_FALSE(run_value());
  EXPECT_FALSE(app->poll());
}

TEST_F(OstrelExeTest, AutostartWithTheBackgroundPreferenceStartsHidden) {
  fs::create_directories(prefs().parent_path());
  write_file(prefs(), R"({"launch_in_background":true})");
  auto app = start_app("app", {"--autostart"});
  ASSERT_TRUE(eventually([&] { return main_window().has_value() && !window_shown(); }));
  // Preferences exist, so this is no first run: start on login stays off.
  EXPECT_FALSE(run_value());
  ASSERT_TRUE(desktop_.click_tray_icon(1));
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
}

// Only the first start turns start on login on, and an "off" from the menu or from the system's
// startup settings outlasts restarts. Each start's setup has run once its tray icon is up.
TEST_F(OstrelExeTest, StartOnLoginStaysAsTheUserLeftIt) {
  // Switched off in the system's settings before the first start: registered, and still off.
  ASSERT_TRUE(switch_off_in_settings());
  auto app = start_app("first");
  EXPECT_TRUE(run_value());
  EXPECT_EQ(approval(), kSwitchedOff);
  // Switching it on from the menu lifts the system's switch.
  ASSERT_TRUE(choose(kStartOnLogin));
  EXPECT_TRUE(eventually([&] { return !approval(); }));
  EXPECT_TRUE(run_value());
  // Off from the menu.
  ASSERT_TRUE(choose(kStartOnLogin));
  EXPECT_TRUE(eventually([&] { return !run_value(); }));
  quit(*app);

  app = start_app("second");
  EXPECT_FALSE(run_value());
  ASSERT_TRUE(choose(kStartOnLogin));
  EXPECT_TRUE(eventually([&] { return run_value().has_value(); }));
  quit(*app);

  // On from the menu, then off in the system's settings.
  ASSERT_TRUE(switch_off_in_settings());
  app = start_app("third");
  EXPECT_TRUE(run_value());
  EXPECT_EQ(approval(), kSwitchedOff);
  quit(*app);
}

TEST_F(OstrelExeTest, AnEarlierVersionsDataFolderMakesNoFirstStart) {
  fs::create_directories(prefs().parent_path());
  auto app = start_app("app");
  EXPECT_FALSE(run_value());
  EXPECT_FALSE(approval());
}

TEST_F(OstrelExeTest, ATakenPortLeavesTheAppRunning) {
  const int fd = hold_service_port();
  ASSERT_GE(fd, 0);

  auto app = start_app("app");
  EXPECT_TRUE(eventually([&] {
    return session().errors_of("app").find("Failed to bind WebSocket server") != std::string::npos;
  })) << session().errors_of("app");
  EXPECT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_FALSE(app->poll());
  ASSERT_TRUE(choose(kQuit));
  EXPECT_EQ(app->wait(std::chrono::seconds(60)), 0);
  ::close(fd);
}

TEST_F(OstrelExeTest, ResourcesReadAsWindowsReadsThem) {
  auto version = desktop_.probe({"version", desktop_.exe().string()});
  ASSERT_EQ(version.exit_code, 0);
  for (const char* line :
       {"file 1.0.4.0\n", "product 1.0.4.0\n", "CompanyName Ostrel\n", "FileDescription Ostrel\n",
        "FileVersion 1.0.4\n", "ProductName Ostrel\n", "ProductVersion 1.0.4\n"}) {
    EXPECT_NE(version.out.find(line), std::string::npos) << line << version.out;
  }
  auto icons = desktop_.probe({"icons", desktop_.exe().string()});
  ASSERT_EQ(icons.exit_code, 0);
  EXPECT_EQ(icons.out,
            "32 32-bit png\n16 32-bit png\n24 32-bit png\n48 32-bit png\n64 32-bit png\n"
            "256 32-bit png\n");

  // Paths past MAX_PATH wherever the system allows them.
  auto manifest = desktop_.probe({"manifest", desktop_.exe().string()});
  ASSERT_EQ(manifest.exit_code, 0);
  EXPECT_NE(
      manifest.out.find("xmlns:ws2=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""),
      std::string::npos)
      << manifest.out;
  EXPECT_NE(manifest.out.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos)
      << manifest.out;

  // The C and C++ runtimes are inside; only the web view's loader ships beside it.
  auto imports = session().run({"x86_64-w64-mingw32-objdump", "-p", desktop_.exe().string()});
  ASSERT_EQ(imports.exit_code, 0);
  for (const char* dll : {"libstdc++", "libgcc", "libwinpthread", "WebView2Loader"}) {
    EXPECT_EQ(imports.out.find(dll), std::string::npos) << dll;
  }
  EXPECT_NE(imports.out.find("Subsystem\t\t00000002"), std::string::npos) << "not a GUI program";
  EXPECT_TRUE(fs::exists(desktop_.exe().parent_path() / "WebView2Loader.dll"));
}

TEST_F(OstrelExeTest, TheTrayMarkIsWhiteOnADarkTaskbar) {
  expect_tray_mark_follows_taskbar(false, 96);
}

TEST_F(OstrelExeTest, TheTrayMarkIsDarkOnALightTaskbar) {
  expect_tray_mark_follows_taskbar(true, 144);
}

TEST_F(OstrelExeTest, TheTitleBarFollowsTheSystemsDarkMode) {
  // Wine draws no dark title bars, so a dwmapi.dll of the test's own records what the program
  // asks for instead. The prefix's system files are hard links into the template: the old one is
  // removed, never written through.
  const fs::path dll = desktop_.prefix() / "drive_c" / "windows" / "system32" / "dwmapi.dll";
  fs::remove(dll);
  fs::copy_file(from_env("OSTREL_DWM_RECORDER"), dll);
  session().set_env("WINEDLLOVERRIDES", "mscoree=;mshtml=;dwmapi=n");
  const fs::path calls = desktop_.prefix() / "drive_c" / "dwm-calls.txt";
  // The last request for the dark title bar (attribute 20), as "20 <0 or 1>".
  auto last_request = [&] {
    std::string text = fs::exists(calls) ? read_file(calls) : "";
    const auto at = text.rfind("20 ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };

  ASSERT_TRUE(desktop_.set_registry_value(kPersonalize, "AppsUseLightTheme", "REG_DWORD", "0"));
  auto app = start_app("app");
  EXPECT_TRUE(eventually([&] { return last_request() == "20 1"; })) << last_request();

  // Switched to light while the window is up.
  ASSERT_TRUE(desktop_.set_registry_value(kPersonalize, "AppsUseLightTheme", "REG_DWORD", "1"));
  ASSERT_EQ(desktop_.probe({"setting", "ImmersiveColorSet"}).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return last_request() == "20 0"; })) << last_request();
  EXPECT_FALSE(app->poll());
}

// With no web view here, the window's own background shows around the notice: the page's colour
// for the system's mode, or the one the page chose on an earlier run, with the notice's text
// readable on it.
TEST_F(OstrelExeTest, TheWindowOpensInThePagesBackground) {
  ASSERT_TRUE(desktop_.set_registry_value(kPersonalize, "AppsUseLightTheme", "REG_DWORD", "0"));

  auto app = start_app("system");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  std::optional<Look> seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen = look(*main_window(), "ostrel-exe-window-dark.png");
        return seen && seen->corner == "21201F" && seen->lightest > 0.8;
      },
      std::chrono::seconds(30)))
      << describe(seen);
  ASSERT_TRUE(choose(kQuit));
  ASSERT_EQ(app->wait(std::chrono::seconds(60)), 0);

  // Light, chosen on an earlier run, while the system stays dark.
  const fs::path kept = desktop_.roaming_app_data().parent_path() / "Local" /
                        from_env("OSTREL_APP_ID") / "window_background.json";
  fs::create_directories(kept.parent_path());
  write_file(kept, R"({"main":"#eae9e5"})");
  app = start_app("chosen");
  ASSERT_TRUE(eventually([&] { return window_shown(); }));
  EXPECT_TRUE(eventually(
      [&] {
        seen = look(*main_window(), "ostrel-exe-window-chosen.png");
        return seen && seen->corner == "EAE9E5" && seen->darkest < 0.2;
      },
      std::chrono::seconds(30)))
      << describe(seen);
}

TEST_F(OstrelExeTest, TheWebViewsStorageMovesOutOfTheRoamingProfile) {
  // Where earlier versions kept it, with what the page stored.
  const std::string app_id = from_env("OSTREL_APP_ID").string();
  const fs::path roaming = desktop_.roaming_app_data() / app_id;
  const fs::path local = desktop_.roaming_app_data().parent_path() / "Local" / app_id;
  fs::create_directories(roaming / "webview" / "EBWebView" / "Default");
  write_file(roaming / "webview" / "EBWebView" / "Default" / "Preferences", "kept");

  auto app = start_app("app");
  EXPECT_TRUE(eventually(
      [&] { return fs::exists(local / "webview" / "EBWebView" / "Default" / "Preferences"); }));
  EXPECT_EQ(read_file(local / "webview" / "EBWebView" / "Default" / "Preferences"), "kept");
  EXPECT_FALSE(fs::exists(roaming));
}

// Windows looks for the DLLs a program imports in the program's folder before the system folder,
// and a per-user installation's folder is writable by every program of the user. DLLs planted
// there under the names of system DLLs are never loaded: not by the elevated helper, the same
// executable run as administrator, nor by a normal start. Only known DLLs, which Windows always
// takes from the system folder, are imported when the program starts.
TEST_F(OstrelExeTest, DllsPlantedBesideTheProgramAreNeverLoaded) {
  auto imports = session().run({"x86_64-w64-mingw32-objdump", "-p", desktop_.exe().string()});
  ASSERT_EQ(imports.exit_code, 0);
  static const std::set<std::string> kKnownDlls = {
      "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",
      "difxapi.dll",  "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",
      "kernel32.dll", "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",
      "ntdll.dll",    "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",
      "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",
      "user32.dll",   "wldap32.dll",  "ws2_32.dll"};
  std::istringstream lines(imports.out);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("DLL Name: ");
    if (at == std::string::npos) continue;
    std::string dll = line.substr(at + 10);
    for (char& c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(kKnownDlls.contains(dll)) << dll << " is imported when the program starts";
  }

  // The system DLLs the program uses that are not known DLLs, and two that system DLLs load. Not
  // version.dll: Wine's own user32 imports it, and Wine resolves that import beside the program
  // (Windows takes a known DLL's imports from the system folder), so there the fault would be
  // Wine's; the import check above covers it.
  const std::vector<std::string> planted = {"winhttp",  "crypt32", "mswsock", "windowscodecs",
                                            "comctl32", "uxtheme", "dwmapi"};
  const fs::path program = session().root() / "Programs" / "Ostrel";
  fs::create_directories(program);
  fs::copy_file(desktop_.exe(), program / "ostrel.exe");
  fs::copy_file(desktop_.exe().parent_path() / "WebView2Loader.dll",
                program / "WebView2Loader.dll");
  std::string names;
  for (const auto& name : planted) {
    fs::copy_file(from_env("OSTREL_PLANTED_DLL"), program / (name + ".dll"));
    names += (names.empty() ? "" : ",") + name;
  }
  // Wine takes its own built-in DLL over one it finds on the search path unless told to look
  // there first, as Windows does.
  session().set_env("WINEDLLOVERRIDES", "mscoree=;mshtml=;" + names + "=n,b");
  const std::string exe = (program / "ostrel.exe").string();
  // A loaded one leaves a marker named as the DLL was asked for, in any letter case.
  const auto loaded = [&] {
    std::string markers;
    for (const auto& entry : fs::directory_iterator(program)) {
      if (entry.path().extension() == ".loaded") markers += entry.path().stem().string() + " ";
    }
    return markers;
  };

  auto helper = session().start("helper", {"/usr/bin/wine", exe, "--elevated-remove-aex"});
  EXPECT_EQ(helper->wait(std::chrono::seconds(60)), 2) << session().errors_of("helper");
  EXPECT_EQ(loaded(), "") << "loaded by the elevated helper";

  auto app = session().start("app", {"/usr/bin/wine", exe});
  ASSERT_TRUE(eventually([&] { return window_shown() || app->poll().has_value(); }))
      << session().errors_of("app");
  ASSERT_FALSE(app->poll()) << session().errors_of("app");
  ASSERT_TRUE(eventually([&] { return desktop_.tray_window().has_value(); }));
  expect_tool_service_answers(session(), "app");
  // The loader beside the program still loads: the web view fails for want of a runtime only.
  EXPECT_EQ(session().errors_of("app").find("WebView2Loader.dll cannot be loaded"),
            std::string::npos)
      << session().errors_of("app");
  ASSERT_TRUE(choose(kQuit));
  EXPECT_EQ(app->wait(std::chrono::seconds(60)), 0);
  EXPECT_EQ(loaded(), "") << "loaded by a normal start";
}

}  // namespace
