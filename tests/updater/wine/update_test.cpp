// The Windows update path end to end, under Wine in a private desktop session with its own
// network, X server and Wine prefix: the build's 1.0.4 program is installed and running; a
// loopback HTTPS update server (its certificate made a root of the prefix) offers 1.0.5, signed
// by a test key. The updater facility, driven as the page drives it (the page itself cannot run
// without a WebView2 runtime), checks, downloads, verifies and starts the setup program
// passively, then ends the application; the setup program closes the running 1.0.4 and leaves
// 1.0.5 installed and running.

#include <gtest/gtest.h>

#include <filesystem>

#include "installed_copy.h"
#include "release_fixtures.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/trusted_certificate.h"
#include "wine/wine_desktop.h"

namespace fs = std::filesystem;
using namespace ostrel::test;

namespace {

constexpr const char* kSetupName = "Ostrel_1.0.5_x64-setup.exe";

bool service_answers() { return InstalledCopy::service_answers(); }

class WindowsUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"release", "stranger"}) signing.make_key(name);
    // The update server's certificate becomes one of the prefix's roots, as a real one is.
    auto trusted = session().run(
        {"wine", from_env("OSTREL_TRUST_TOOL").string(), trusted_certificate_file().string()});
    ASSERT_EQ(trusted.exit_code, 0) << trusted.out;

    const std::string setup = read_file(from_env("OSTREL_NEXT_SETUP"));
    served = setup;
    publish(setup, "release");
    server.answer([this](const RecordedRequest& r) {
      if (r.target == "/latest.json") return Reply::json(200, manifest);
      if (r.target == std::string("/") + kSetupName) {
        return Reply::text(200, served, "application/octet-stream");
      }
      return Reply::text(404, "not found");
    });

    ASSERT_EQ(session()
                  .start("install", {"/usr/bin/wine", from_env("OSTREL_SETUP").string(), "/S"})
                  ->wait(std::chrono::seconds(180)),
              0);
    running = session().start("app", {"/usr/bin/wine", install_dir_dos() + "\\ostrel.exe"});
    ASSERT_TRUE(eventually([&] { return service_answers() || running->poll().has_value(); }));
    ASSERT_FALSE(running->poll()) << session().errors_of("app");
  }

  DesktopSession& session() { return desktop_.session(); }

  // The release manifest offers `package` as 1.0.5 for Windows, signed with key `key`.
  void publish(const std::string& package, const std::string& key) {
    manifest = manifest_text("1.0.5", server.base_url() + "/" + kSetupName,
                             signing.sign(package, key, false, "Ostrel 1.0.5"), "windows-x86_64");
  }

  // Runs the updater facility of a program at 1.0.4 against the update server to its end.
  CommandResult update() {
    CommandResult result = session().run({"wine", from_env("OSTREL_UPDATE_DRIVER").string(),
                                          server.base_url() + "/latest.json",
                                          base64(signing.public_key("release")), "1.0.4"});
    std::erase(result.out, '\r');
    return result;
  }

  std::string install_dir_dos() const { return installed.dir_dos(); }
  std::string installed_version() const { return installed.file_version(); }
  // Setup programs the updater downloaded into its private folders in the temp folder (Wine's is
  // the user folder's Temp, Windows' AppData\Local\Temp).
  std::vector<fs::path> written_setups() const {
    std::vector<fs::path> found;
    const fs::path app_data = desktop_.roaming_app_data().parent_path();
    for (const fs::path& temp : {app_data.parent_path() / "Temp", app_data / "Local" / "Temp"}) {
      std::error_code ec;
      for (const auto& folder : fs::directory_iterator(temp, ec)) {
        if (!folder.path().filename().string().starts_with("ostrel-download-")) continue;
        for (const auto& entry : fs::directory_iterator(folder.path(), ec)) {
          if (entry.path().filename().string().ends_with("-setup.exe")) {
            found.push_back(entry.path());
          }
        }
      }
    }
    return found;
  }

  WineDesktop desktop_;  // first: the server then listens in the session's own network
  InstalledCopy installed{desktop_};
  SigningTool signing{desktop_.session().root()};
  HttpServer server{HttpServer::Scheme::HttpsTrusted};
  std::string manifest;
  std::string served;
  std::unique_ptr<Child> running;
};

TEST_F(WindowsUpdateTest, TheInstalledProgramUpdatesToTheNewRelease) {
  CommandResult driven = update();
  EXPECT_EQ(driven.exit_code, 0) << driven.out;
  EXPECT_NE(driven.out.find(R"("version":"1.0.5")"), std::string::npos) << driven.out;
  EXPECT_NE(driven.out.find(R"("currentVersion":"1.0.4")"), std::string::npos) << driven.out;
  EXPECT_NE(driven.out.find("download: null\n"), std::string::npos) << driven.out;
  // The application is told to end only once the setup program has started, and before the
  // page hears that the install went through.
  EXPECT_NE(driven.out.find("leave\ninstall: null\n"), std::string::npos) << driven.out;
  ASSERT_EQ(written_setups().size(), 1u);
  EXPECT_EQ(read_file(written_setups()[0]), served) << "the verified package, as downloaded";

  // The setup program closes the running program through its channel, replaces it and starts it
  // again: the tool service comes back, now from 1.0.5.
  EXPECT_EQ(running->wait(std::chrono::seconds(120)), 0) << session().errors_of("app");
  EXPECT_TRUE(
      eventually([&] { return installed_version() == "1.0.5.0"; }, std::chrono::seconds(120)))
      << installed_version();
  EXPECT_TRUE(eventually(service_answers));
  EXPECT_EQ(installed.uninstall_value("DisplayVersion"), std::optional<std::string>("1.0.5"));
  // The new program, started by the setup program, removes it once it has ended.
  EXPECT_TRUE(eventually([&] { return written_setups().empty(); }, std::chrono::seconds(90)));
}

TEST_F(WindowsUpdateTest, ATamperedOrForeignPackageIsRefusedAndNothingIsReplaced) {
  const std::string setup = served;
  std::string flipped = setup;
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    std::string name;
    std::string served;
    std::string key;
    std::string expected;
  } cases[] = {
      {"tampered", flipped, "release", "does not match its content"},
      {"another key", setup, "stranger", "signed with another key"},
  };
  for (const Case& c : cases) {
    publish(setup, c.key);
    served = c.served;
    CommandResult driven = update();
    EXPECT_EQ(driven.exit_code, 1) << c.name << ": " << driven.out;
    EXPECT_NE(driven.out.find("download: error: "), std::string::npos) << c.name << driven.out;
    EXPECT_NE(driven.out.find(c.expected), std::string::npos) << c.name << ": " << driven.out;
    EXPECT_NE(driven.out.find("has not been downloaded"), std::string::npos) << c.name;
    EXPECT_EQ(driven.out.find("leave"), std::string::npos) << c.name;
    EXPECT_TRUE(written_setups().empty()) << c.name;
    EXPECT_FALSE(running->poll()) << c.name << ": the program keeps running";
    EXPECT_EQ(installed_version(), "1.0.4.0") << c.name;
  }
  EXPECT_TRUE(service_answers());
}

}  // namespace
