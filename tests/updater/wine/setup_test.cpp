// The setup program as a user and the updater run it: under Wine in a private desktop session
// with its own network, X server and Wine prefix. Installs the build's 1.0.4 program, installs
// 1.0.5 over it (while it runs), and uninstalls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "installed_copy.h"
#include "support/temp_dir.h"
#include "wine/wine_desktop.h"

namespace fs = std::filesystem;
using namespace ostrel::test;

namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kApprovedKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The WebView2 Runtime's client key, as its installer writes it.
constexpr const char* kRuntimeClient =
    "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The main window's titles: "Ostrel Setup" on the welcome page, with a blank added on the
// others. Its message boxes are called "Ostrel Setup" too, and come first while they show.
constexpr const char* kSetupTitles[] = {"Ostrel Setup", "Ostrel Setup "};
// The uninstaller's, the same way.
constexpr const char* kUninstallTitles[] = {"Ostrel Uninstall", "Ostrel Uninstall "};

// Today as the list of installed apps writes it (YYYYMMDD, local time).
std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&now));
  return text;
}

class SetupTest : public ::testing::Test {
 protected:
  DesktopSession& session() { return desktop_.session(); }

  std::string install_dir_dos() const { return installed_.dir_dos(); }
  fs::path install_dir() const { return installed_.dir(); }
  fs::path shortcut() const {
    return desktop_.roaming_app_data() / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
           "Ostrel.lnk";
  }

  // Runs a setup program (or the uninstaller) with `args` to its end; its exit code.
  std::optional<int> run_setup(const std::string& name, const fs::path& program,
                               std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/wine", program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return session().start(name, argv)->wait(std::chrono::seconds(180));
  }

  void install_first_build() {
    ASSERT_EQ(run_setup("setup-1.0.4", setup_, {"/S"}), 0);
    ASSERT_EQ(read_file(install_dir() / "ostrel.exe"), read_file(exe_));
  }

  // Starts the installed program from its folder and waits until its tool service answers.
  std::unique_ptr<Child> start_installed(const std::string& name) {
    auto app = session().start(name, {"/usr/bin/wine", install_dir_dos() + "\\ostrel.exe"});
    EXPECT_TRUE(eventually([&] { return service_answers() || app->poll().has_value(); }));
    EXPECT_FALSE(app->poll()) << session().errors_of(name);
    return app;
  }

  static bool service_answers() { return InstalledCopy::service_answers(); }
  std::string installed_version() const { return installed_.file_version(); }
  std::optional<std::string> uninstall_value(const std::string& name) const {
    return installed_.uninstall_value(name);
  }

  // Files an update leaves behind when it goes wrong.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(install_dir())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".new") || name.ends_with(".old")) found.push_back(name);
    }
    return found;
  }

  fs::path local_app_data() const { return desktop_.roaming_app_data().parent_path() / "Local"; }
  using Titles = const char* const (&)[2];
  // What the setup program's window (or its message box) shows; the uninstaller's with its titles.
  std::string shown(Titles titles = kSetupTitles) const {
    std::string texts;
    for (const char* title : titles) texts += desktop_.probe({"texts", title}).out;
    return texts;
  }
  bool click(const std::string& button, Titles titles = kSetupTitles) const {
    for (const char* title : titles) {
      if (desktop_.probe({"click", title, button}).exit_code == 0) return true;
    }
    return false;
  }
  // Waits until the setup program shows `text`, then clicks its button `button`.
  bool on_page_click(const std::string& text, const std::string& button,
                     Titles titles = kSetupTitles) {
    const bool there = eventually([&] { return shown(titles).find(text) != std::string::npos; },
                                  std::chrono::seconds(60));
    return there && click(button, titles);
  }

  // Whether the window titled `front` is above the one titled `behind` in the window manager's
  // stacking order, as a user sees them.
  bool stacked_above(const std::string& front, const std::string& behind) {
    auto stacking = session().run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    auto front_window = session().find_window(front);
    auto behind_window = session().find_window(behind);
    if (!front_window || !behind_window) return false;
    std::vector<unsigned long> order;
    for (auto at = stacking.out.find("0x"); at != std::string::npos;
         at = stacking.out.find("0x", at + 2)) {
      order.push_back(std::stoul(stacking.out.substr(at), nullptr, 16));
    }
    const auto f = std::find(order.begin(), order.end(), *front_window);
    const auto b = std::find(order.begin(), order.end(), *behind_window);
    return f != order.end() && b != order.end() && f > b;
  }

  WineDesktop desktop_;
  InstalledCopy installed_{desktop_};
  fs::path setup_ = from_env("OSTREL_SETUP");
  fs::path next_setup_ = from_env("OSTREL_NEXT_SETUP");
  fs::path exe_ = from_env("OSTREL_EXE");
  fs::path next_exe_ = from_env("OSTREL_NEXT_EXE");
};

TEST_F(SetupTest, SilentInstallPutsTheProgramTheShortcutAndTheUninstallEntry) {
  const std::string day_before = today();
  ASSERT_EQ(run_setup("setup", setup_, {"/S"}), 0) << session().errors_of("setup");

  EXPECT_EQ(read_file(install_dir() / "ostrel.exe"), read_file(exe_));
  EXPECT_EQ(read_file(install_dir() / "WebView2Loader.dll"),
            read_file(exe_.parent_path() / "WebView2Loader.dll"));
  EXPECT_TRUE(fs::exists(install_dir() / "uninstall.exe"));
  EXPECT_EQ(installed_version(), "1.0.4.0");
  EXPECT_TRUE(leftovers().empty());
  ASSERT_TRUE(fs::exists(shortcut()));
  EXPECT_NE(read_file(shortcut()).find("ostrel.exe"), std::string::npos);

  const std::string dir = install_dir_dos();
  const std::pair<const char*, std::string> values[] = {
      {"DisplayName", "Ostrel"},
      {"DisplayVersion", "1.0.4"},
      {"Publisher", "Ostrel"},
      {"DisplayIcon", dir + "\\ostrel.exe,0"},
      {"InstallLocation", dir},
      {"UninstallString", "\"" + dir + "\\uninstall.exe\""},
      {"QuietUninstallString", "\"" + dir + "\\uninstall.exe\" /S"},
      {"HelpLink", from_env("OSTREL_DOCS_ORIGIN").string() + "/"},
      {"URLInfoAbout", from_env("OSTREL_WEBSITE_ORIGIN").string() + "/"},
      {"URLUpdateInfo", from_env("OSTREL_WEBSITE_ORIGIN").string() + "/"},
  };
  for (const auto& [name, expected] : values) {
    EXPECT_EQ(uninstall_value(name), std::optional<std::string>(expected)) << name;
  }
  const std::optional<std::string> date = uninstall_value("InstallDate");
  EXPECT_TRUE(date == day_before || date == today()) << date.value_or("none");
  // The size counts every installed file, the uninstaller too (in KiB).
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(install_dir())) bytes += entry.file_size();
  const auto size = desktop_.registry_dword(kUninstallKey, "EstimatedSize");
  ASSERT_TRUE(size);
  EXPECT_NEAR(static_cast<double>(*size), static_cast<double>(bytes) / 1024, 1.5);

  // The program, the setup program and the uninstaller name the publisher alike, and each says
  // what it is.
  const std::pair<std::string, std::string> resources[] = {
      {install_dir_dos() + "\\ostrel.exe", "Ostrel"},
      {setup_.string(), "Ostrel Setup"},
      {install_dir_dos() + "\\uninstall.exe", "Ostrel Uninstall"},
  };
  for (const auto& [file, description] : resources) {
    const std::string found = desktop_.probe({"version", file}).out;
    EXPECT_NE(found.find("CompanyName Ostrel\n"), std::string::npos) << file << "\n" << found;
    EXPECT_NE(found.find("ProductName Ostrel\n"), std::string::npos) << file << "\n" << found;
    EXPECT_NE(found.find("FileDescription " + description + "\n"), std::string::npos)
        << file << "\n"
        << found;
  }
  // Installing is no start: nothing registers to start on login yet.
  EXPECT_FALSE(desktop_.registry_value(kRunKey, "Ostrel"));
}

TEST_F(SetupTest, ANewerBuildClosesTheRunningOneAndReplacesIt) {
  install_first_build();
  auto running = start_installed("app");

  ASSERT_EQ(run_setup("setup-1.0.5", next_setup_, {"/S"}), 0) << session().errors_of("setup-1.0.5");
  // Asked through its own channel, the program ended normally before its files were replaced.
  EXPECT_EQ(running->wait(std::chrono::seconds(30)), 0) << session().errors_of("app");
  EXPECT_EQ(read_file(install_dir() / "ostrel.exe"), read_file(next_exe_));
  EXPECT_EQ(installed_version(), "1.0.5.0");
  EXPECT_EQ(uninstall_value("DisplayVersion"), std::optional<std::string>("1.0.5"));
  EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
  // A silent install starts nothing.
  EXPECT_FALSE(service_answers());
}

// With the usual pages, setup names the running copy before anything else (Cancel ends it before
// any page) and closes it only on OK.
TEST_F(SetupTest, TheUsualPagesAskBeforeClosingTheRunningCopy) {
  install_first_build();
  auto running = start_installed("app");

  auto declined = session().start("setup-declined", {"/usr/bin/wine", next_setup_.string()});
  ASSERT_TRUE(
      on_page_click("Ostrel is running. It must be closed before setup can go on.", "Cancel"))
      << shown();
  EXPECT_TRUE(declined->wait(std::chrono::seconds(60)).has_value());
  EXPECT_FALSE(running->poll());
  EXPECT_EQ(installed_version(), "1.0.4.0");

  auto setup = session().start("setup", {"/usr/bin/wine", next_setup_.string()});
  ASSERT_TRUE(on_page_click("Choose OK to close Ostrel", "OK")) << shown();
  EXPECT_EQ(running->wait(std::chrono::seconds(60)), 0) << "closed through its own channel";
  // Then the pages, Ostrel no longer above them.
  EXPECT_TRUE(eventually([&] { return shown().find("Welcome") != std::string::npos; })) << shown();
  setup->kill();
}

// A copy that does not close (its main thread held, as at an elevation prompt): setup says so
// with Retry and Cancel, and the request it withdrew does not end that copy once it goes on.
TEST_F(SetupTest, ACopyThatDoesNotCloseIsNamedAndLeftRunning) {
  install_first_build();
  auto running = start_installed("app");
  ASSERT_EQ(desktop_.probe({"hold", "Ostrel"}).exit_code, 0);

  auto setup = session().start("setup", {"/usr/bin/wine", next_setup_.string()});
  // The running copy's window stays above others: the questions come in front of it.
  ASSERT_TRUE(eventually([&] { return shown().find("Ostrel is running.") != std::string::npos; }));
  EXPECT_TRUE(eventually([&] { return stacked_above("Ostrel Setup", "Ostrel"); }));
  ASSERT_TRUE(on_page_click("Ostrel is running.", "OK")) << shown();
  ASSERT_TRUE(
      eventually([&] { return shown().find("Ostrel did not close.") != std::string::npos; }));
  EXPECT_TRUE(eventually([&] { return stacked_above("Ostrel Setup", "Ostrel"); }));
  if (const char* out = std::getenv("OSTREL_TEST_OUTPUT_DIR")) {
    session().run({"import", "-window", "root", (fs::path(out) / "setup-retry-box.png").string()});
  }
  ASSERT_TRUE(on_page_click("Ostrel did not close.", "Retry")) << shown();
  // Asked again, it did not close again.
  ASSERT_TRUE(
      eventually([&] { return shown().find("Ostrel did not close.") == std::string::npos; }));
  ASSERT_TRUE(on_page_click("Ostrel did not close.", "Cancel")) << shown();
  EXPECT_TRUE(setup->wait(std::chrono::seconds(60)).has_value());

  ASSERT_EQ(desktop_.probe({"free", "Ostrel"}).exit_code, 0);
  EXPECT_FALSE(eventually([&] { return running->poll().has_value(); }, std::chrono::seconds(10)))
      << "ended by a request setup had given up";
  EXPECT_TRUE(service_answers());
  EXPECT_EQ(installed_version(), "1.0.4.0");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SetupTest, PassiveModeRunsToTheEndWithoutInputAndStartsTheNewBuild) {
  install_first_build();
  auto running = start_installed("app");

  ASSERT_EQ(run_setup("setup-1.0.5", next_setup_, {"/P"}), 0) << session().errors_of("setup-1.0.5");
  EXPECT_EQ(running->wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(installed_version(), "1.0.5.0");
  // The new build runs: its tool service answers.
  EXPECT_TRUE(eventually(service_answers));
}

TEST_F(SetupTest, AFailedCopyLeavesTheOldProgramAndSaysSo) {
  install_first_build();
  auto running = start_installed("app");
  // Something the new program cannot be written over stands where it goes first.
  fs::create_directories(install_dir() / "ostrel.exe.new" / "in-the-way");

  auto setup = session().start("setup-1.0.5", {"/usr/bin/wine", next_setup_.string(), "/P"});
  // Passive: no question, the reason stays on screen (in the setup window, whose pages add a
  // blank to its title).
  auto shown = [&] { return desktop_.probe({"texts", "Ostrel Setup "}).out; };
  EXPECT_TRUE(eventually([&] {
    return shown().find("could not be copied to " + install_dir_dos() +
                        ". The installed program was left as it was.") != std::string::npos;
  })) << shown();
  EXPECT_EQ(running->wait(std::chrono::seconds(30)), 0) << "closed for the update";
  EXPECT_EQ(read_file(install_dir() / "ostrel.exe"), read_file(exe_));
  EXPECT_EQ(read_file(install_dir() / "WebView2Loader.dll"),
            read_file(exe_.parent_path() / "WebView2Loader.dll"));
  EXPECT_EQ(uninstall_value("DisplayVersion"), std::optional<std::string>("1.0.4"));
  // The old program was started again.
  EXPECT_TRUE(eventually(service_answers));
  setup->kill();

  // Silent: the exit code tells.
  EXPECT_EQ(run_setup("setup-silent", next_setup_, {"/S"}), 2);
  EXPECT_EQ(installed_version(), "1.0.4.0");
}

TEST_F(SetupTest, TheUninstallerAsksBeforeClosingTheRunningCopy) {
  install_first_build();
  auto running = start_installed("app");

  // The uninstaller copies itself away and returns at once; the copy asks.
  ASSERT_EQ(run_setup("uninstall", install_dir() / "uninstall.exe", {}), 0);
  ASSERT_TRUE(on_page_click("Ostrel is running. It must be closed before it can be uninstalled.",
                            "Cancel", kUninstallTitles))
      << shown(kUninstallTitles);
  EXPECT_TRUE(eventually([&] { return shown(kUninstallTitles).empty(); }));
  EXPECT_FALSE(running->poll());
  EXPECT_TRUE(fs::exists(install_dir() / "ostrel.exe"));
  EXPECT_TRUE(uninstall_value("DisplayName").has_value());
}

TEST_F(SetupTest, TheUninstallerRemovesTheProgramItsEntryAndStartOnLogin) {
  install_first_build();
  // Its first start registers it to start on login, and its window makes the web view's folder
  // (there is no runtime, but the folder comes first). An earlier version's is left in the
  // roaming profile too.
  const fs::path web_view = local_app_data() / from_env("OSTREL_APP_ID");
  const fs::path old_web_view = desktop_.roaming_app_data() / from_env("OSTREL_APP_ID");
  fs::create_directories(old_web_view / "webview-cache");
  auto running = start_installed("app");
  ASSERT_TRUE(eventually([&] { return desktop_.registry_value(kRunKey, "Ostrel").has_value(); }));
  ASSERT_TRUE(eventually([&] { return fs::exists(web_view / "webview"); }));

  // The uninstaller copies itself away and returns at once; the work follows.
  ASSERT_EQ(run_setup("uninstall", install_dir() / "uninstall.exe", {"/S"}), 0);
  EXPECT_EQ(running->wait(std::chrono::seconds(60)), 0) << "closed before its files went";
  EXPECT_TRUE(eventually([&] { return !fs::exists(install_dir()); }));
  EXPECT_TRUE(eventually([&] { return !uninstall_value("DisplayName"); }));
  EXPECT_FALSE(fs::exists(shortcut()));
  EXPECT_FALSE(desktop_.registry_value(kRunKey, "Ostrel"));
  EXPECT_FALSE(fs::exists(web_view));
  EXPECT_FALSE(fs::exists(old_web_view));
  // What the user made stays.
  EXPECT_TRUE(fs::exists(desktop_.roaming_app_data() / "Ostrel" / "App"));
}

TEST_F(SetupTest, AReinstallTurnsStartOnLoginBackOnUnlessTheUserHadTurnedItOff) {
  struct Case {
    const char* name;
    bool run_value;        // the program's Run value at the uninstall
    const char* approval;  // the user's switch in Task Manager (hex), empty: none
    bool on_after_reinstall;
  };
  const Case cases[] = {
      {"on", true, "", true},
      {"switched on in Task Manager", true, "020000000000000000000000", true},
      {"turned off in the tray menu", false, "", false},
      {"switched off in Task Manager", true, "030000001a2b3c4d5e6f7a01", false},
  };
  // No first run after the reinstall: the user's preferences are still there.
  const fs::path prefs = desktop_.roaming_app_data() / "Ostrel" / "App" / "prefs.json";
  fs::create_directories(prefs.parent_path());
  write_file(prefs, R"({"launch_in_background":false})");
  const std::string command = "\"" + install_dir_dos() + "\\ostrel.exe\" --autostart";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_first_build();
    if (c.run_value) {
      ASSERT_TRUE(desktop_.set_registry_value(std::string("HKCU\\") + kRunKey, "Ostrel", "REG_SZ",
                                              command));
    }
    if (*c.approval) {
      ASSERT_TRUE(desktop_.set_registry_value(kApprovedKey, "Ostrel", "REG_BINARY", c.approval));
    }
    ASSERT_EQ(run_setup("uninstall", install_dir() / "uninstall.exe", {"/S"}), 0);
    ASSERT_TRUE(eventually([&] { return !fs::exists(install_dir()); }));
    EXPECT_FALSE(desktop_.registry_value(kRunKey, "Ostrel"));

    install_first_build();
    EXPECT_EQ(desktop_.registry_value(kRunKey, "Ostrel"),
              c.on_after_reinstall ? std::optional<std::string>(command) : std::nullopt);

    // Nothing of this case is left for the next: off, then uninstalled.
    (void)session().run(
        {"wine", "reg", "delete", std::string("HKCU\\") + kRunKey, "/v", "Ostrel", "/f"});
    ASSERT_EQ(run_setup("clean", install_dir() / "uninstall.exe", {"/S"}), 0);
    ASSERT_TRUE(eventually([&] { return !fs::exists(install_dir()); }));
  }
}

TEST_F(SetupTest, TheUsualPagesFitAPerUserInstallAndTellWhatIsReplacedAndWhatIsMissing) {
  struct Case {
    const char* name;
    fs::path setup;
    std::string runtime_key;  // where the runtime's version is written; empty: nowhere
    std::string runtime_version;
    const char* replaced;  // the installed version the welcome page names; empty: none
  };
  const Case cases[] = {
      {"first install, no runtime", setup_, "", "", ""},
      {"upgrade, runtime for this user", next_setup_,
       std::string("HKCU\\Software\\") + kRuntimeClient, "120.0.2210.144", "1.0.4"},
      {"same version again, runtime for the machine", next_setup_,
       std::string("HKLM\\SOFTWARE\\WOW6432Node\\") + kRuntimeClient, "120.0.2210.144", "1.0.5"},
      {"runtime uninstalled", next_setup_, std::string("HKCU\\Software\\") + kRuntimeClient,
       "0.0.0.0", "1.0.5"},
  };
  const std::string link = "Download the WebView2 Runtime from Microsoft";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* root : {"HKCU\\Software", "HKLM\\SOFTWARE\\WOW6432Node"}) {
      (void)session().run(
          {"wine", "reg", "delete", std::string(root) + "\\Microsoft\\EdgeUpdate", "/f"});
    }
    if (!c.runtime_key.empty()) {
      ASSERT_TRUE(desktop_.set_registry_value(c.runtime_key, "pv", "REG_SZ", c.runtime_version));
    }
    auto setup = session().start("setup", {"/usr/bin/wine", c.setup.string()});

    // Welcome: for this user alone, nothing about reboots, and what an upgrade replaces.
    ASSERT_TRUE(eventually([&] { return shown().find("Welcome") != std::string::npos; }))
        << session().errors_of("setup");
    const std::string welcome = shown();
    EXPECT_NE(welcome.find("It needs no administrator rights"), std::string::npos) << welcome;
    EXPECT_EQ(welcome.find("reboot"), std::string::npos) << welcome;
    if (*c.replaced) {
      EXPECT_NE(welcome.find(std::string("Ostrel ") + c.replaced +
                             ", which is installed now, will be replaced."),
                std::string::npos)
          << welcome;
    } else {
      EXPECT_EQ(welcome.find("will be replaced"), std::string::npos) << welcome;
    }

    // Cancelling asks first; "No" goes on.
    ASSERT_TRUE(click("Cancel"));
    EXPECT_TRUE(on_page_click("Are you sure you want to quit Ostrel Setup?", "No")) << shown();

    ASSERT_TRUE(on_page_click("Welcome", "Next >"));
    ASSERT_TRUE(on_page_click("Destination Folder", "Install"));
    ASSERT_TRUE(eventually([&] { return shown().find("has been installed") != std::string::npos; }))
        << shown();
    const std::string finish = shown();
    const bool missing = c.runtime_key.empty() || c.runtime_version == "0.0.0.0";
    EXPECT_EQ(finish.find("needs the Microsoft Edge WebView2 Runtime") != std::string::npos,
              missing)
        << finish;
    EXPECT_EQ(finish.find(link) != std::string::npos, missing) << finish;
    setup->kill();
    (void)setup->wait(std::chrono::seconds(30));
  }
}

}  // namespace
