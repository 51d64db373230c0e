// The setup program as a user and the updater run it: under Wine in a private desktop session
// with its own network, X server and Wine prefix. Installs the build's 1.0.4 program, installs
// 1.0.5 over it (while it runs), and uninstalls.

#include <gtest/gtest.h>

#include <filesystem>

#include "installed_copy.h"
#include "support/temp_dir.h"
#include "wine/wine_desktop.h"

namespace fs = std::filesystem;
using namespace ostrel::test;

namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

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

  // The texts of the window with exactly that title, a question of the setup program or its pages;
  // nothing when there is no such window.
  std::optional<std::string> shown(const std::string& title) {
    auto texts = desktop_.probe({"texts", title});
    if (texts.exit_code != 0) return std::nullopt;
    return texts.out;
  }
  bool press(const std::string& title, const std::string& button) {
    return desktop_.probe({"press", title, button}).exit_code == 0;
  }
  // Waits for a question of `title` that holds `text`, and answers it with `button`.
  void answer(const std::string& title, const std::string& text, const std::string& button) {
    ASSERT_TRUE(eventually([&] {
      return shown(title).value_or("").find(text) != std::string::npos;
    })) << shown(title).value_or("(no window " + title + ")");
    ASSERT_TRUE(press(title, button));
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

  WineDesktop desktop_;
  InstalledCopy installed_{desktop_};
  fs::path setup_ = from_env("OSTREL_SETUP");
  fs::path next_setup_ = from_env("OSTREL_NEXT_SETUP");
  fs::path exe_ = from_env("OSTREL_EXE");
  fs::path next_exe_ = from_env("OSTREL_NEXT_EXE");
};

TEST_F(SetupTest, SilentInstallPutsTheProgramTheShortcutAndTheUninstallEntry) {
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
  };
  for (const auto& [name, expected] : values) {
    EXPECT_EQ(uninstall_value(name), std::optional<std::string>(expected)) << name;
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
  answer("Ostrel Setup", "Ostrel is running. It must be closed before setup can go on.", "Cancel");
  EXPECT_TRUE(declined->wait(std::chrono::seconds(60)).has_value());
  EXPECT_FALSE(running->poll());
  EXPECT_EQ(installed_version(), "1.0.4.0");

  auto setup = session().start("setup", {"/usr/bin/wine", next_setup_.string()});
  answer("Ostrel Setup", "Choose OK to close Ostrel", "OK");
  EXPECT_EQ(running->wait(std::chrono::seconds(60)), 0) << "closed through its own channel";
  // Then the pages, Ostrel no longer above them.
  EXPECT_TRUE(eventually([&] {
    return shown("Ostrel Setup").value_or("").find("&Next >") != std::string::npos;
  })) << shown("Ostrel Setup").value_or("");
  setup->kill();
}

// A copy that does not close (its main thread held, as at an elevation prompt): setup says so
// with Retry and Cancel, and the request it withdrew does not end that copy once it goes on.
TEST_F(SetupTest, ACopyThatDoesNotCloseIsNamedAndLeftRunning) {
  install_first_build();
  auto running = start_installed("app");
  ASSERT_EQ(desktop_.probe({"hold", "Ostrel"}).exit_code, 0);

  auto setup = session().start("setup", {"/usr/bin/wine", next_setup_.string()});
  answer("Ostrel Setup", "Ostrel is running.", "OK");
  answer("Ostrel Setup", "Ostrel did not close.", "Retry");
  answer("Ostrel Setup", "Ostrel did not close.", "Cancel");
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
  answer("Ostrel Uninstall", "Ostrel is running. It must be closed before it can be uninstalled.",
         "Cancel");
  EXPECT_TRUE(eventually([&] { return !shown("Ostrel Uninstall").has_value(); }));
  EXPECT_FALSE(running->poll());
  EXPECT_TRUE(fs::exists(install_dir() / "ostrel.exe"));
  EXPECT_TRUE(uninstall_value("DisplayName").has_value());
}

TEST_F(SetupTest, TheUninstallerRemovesTheProgramItsEntryAndStartOnLogin) {
  install_first_build();
  // Its first start registers it to start on login.
  auto running = start_installed("app");
  ASSERT_TRUE(eventually([&] { return desktop_.registry_value(kRunKey, "Ostrel").has_value(); }));

  // The uninstaller copies itself away and returns at once; the work follows.
  ASSERT_EQ(run_setup("uninstall", install_dir() / "uninstall.exe", {"/S"}), 0);
  EXPECT_EQ(running->wait(std::chrono::seconds(60)), 0) << "closed before its files went";
  EXPECT_TRUE(eventually([&] { return !fs::exists(install_dir()); }));
  EXPECT_TRUE(eventually([&] { return !uninstall_value("DisplayName"); }));
  EXPECT_FALSE(fs::exists(shortcut()));
  EXPECT_FALSE(desktop_.registry_value(kRunKey, "Ostrel"));
  // What the user made stays.
  EXPECT_TRUE(fs::exists(desktop_.roaming_app_data() / "Ostrel" / "App"));
}

}  // namespace
