// The elevated plug-in file mode: the real executable's helper mode, and the requesting side
// through a stand-in elevation program on PATH.
#include "tools/elevated.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/elevation.h"
#include "platform/path_text.h"
#include "support/device_stand_ins.h"
#include "support/elevation_stand_in.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/ws_client.h"
#include "ws/ws_server.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

const fs::path kPlugins = fs::path("Adobe") / "Common" / "Plug-ins" / "7.0" / "MediaCore";

struct HelperCase {
  const char* name;
  std::vector<std::string> args;  // "{in}" is the plug-in folder, "{tmp}" the test folder
  bool programfiles_set;
  const char* existing;  // a file made before the run ("{in}/..."), or empty
  int exit_code;
  const char* expect_file;  // a file that must hold "new" afterwards, or empty
  const char* expect_gone;  // a file that must not exist afterwards, or empty
};

// The listing shows a case by its name; its bytes (pointers among them) change every build.
void PrintTo(const HelperCase& c, std::ostream* out) { *out << c.name; }

class HelperModeTest : public ::testing::TestWithParam<HelperCase> {};

TEST_P(HelperModeTest, ExitCodeAndFiles) {
  const auto& c = GetParam();
  TempDir tmp;
  const auto programs = tmp / "Program Files";
  const auto in = (programs / kPlugins / "Ostrel").string();
  auto expand = [&](std::string s) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{in}", in}, {"{tmp}", tmp.path().string()}}) {
      for (auto at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size())) {
        s.replace(at, key.size(), value);
      }
    }
    return s;
  };
  write_file(tmp / "source.aex", "new");
  if (*c.existing) {
    const fs::path existing = expand(c.existing);
    fs::create_directories(existing.parent_path());
    write_file(existing, "old");
  }
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(expand(a));

  ScopedEnv env;
  env.set("PROGRAMFILES",
          c.programfiles_set ? std::optional<std::string>(programs.string()) : std::nullopt);
  const auto ran = test::run_program(test::real_binary(), args, tmp / "output.txt");

  EXPECT_EQ(ran.exit_code, c.exit_code);
  EXPECT_EQ(ran.output, "") << "the helper mode writes nothing";
  if (*c.expect_file) {
    EXPECT_EQ(read_file(expand(c.expect_file)), "new");
  }
  if (*c.expect_gone) {
    EXPECT_FALSE(fs::exists(expand(c.expect_gone)));
  }
  if (*c.existing && c.exit_code != 0) {
    EXPECT_EQ(read_file(expand(c.existing)), "old");
  }
}

const char* const kInstall = "--elevated-install-aex";
const char* const kRemove = "--elevated-remove-aex";

INSTANTIATE_TEST_SUITE_P(
    Cases, HelperModeTest,
    ::testing::Values(
        HelperCase{"Install",
                   {kInstall, "{tmp}/source.aex", "{in}/Tool.aex"},
                   true,
                   "",
                   0,
                   "{in}/Tool.aex",
                   ""},
        HelperCase{"InstallReplaces",
                   {kInstall, "{tmp}/source.aex", "{in}/Tool.aex"},
                   true,
                   "{in}/Tool.aex",
                   0,
                   "{in}/Tool.aex",
                   ""},
        HelperCase{"InstallIntoNewSubFolder",
                   {kInstall, "{tmp}/source.aex", "{in}/sub/deeper/Tool.aex"},
                   true,
                   "",
                   0,
                   "{in}/sub/deeper/Tool.aex",
                   ""},
        HelperCase{"RepeatedSeparatorsAndDots",
                   {kInstall, "{tmp}/source.aex", "{in}//./Tool.aex"},
                   true,
                   "",
                   0,
                   "{in}/Tool.aex",
                   ""},
        HelperCase{"ExtraArgumentsIgnored",
                   {kInstall, "{tmp}/source.aex", "{in}/Tool.aex", "more"},
                   true,
                   "",
                   0,
                   "{in}/Tool.aex",
                   ""},
        HelperCase{"InstallMissingSource",
                   {kInstall, "{tmp}/none.aex", "{in}/Tool.aex"},
                   true,
                   "",
                   1,
                   "",
                   "{in}/Tool.aex"},
        HelperCase{"InstallOnlySource", {kInstall, "{tmp}/source.aex"}, true, "", 2, "", ""},
        HelperCase{"InstallNothing", {kInstall}, true, "", 2, "", ""},
        HelperCase{"RemoveNoTarget", {kRemove}, true, "", 2, "", ""},
        HelperCase{
            "Remove", {kRemove, "{in}/Tool.aex"}, true, "{in}/Tool.aex", 0, "", "{in}/Tool.aex"},
        HelperCase{"RemoveMissingTarget", {kRemove, "{in}/Tool.aex"}, true, "", 0, "", ""},
        HelperCase{"CapitalExtension",
                   {kInstall, "{tmp}/source.aex", "{in}/Tool.AEX"},
                   true,
                   "",
                   3,
                   "",
                   "{in}/Tool.AEX"},
        HelperCase{"LongerExtension",
                   {kInstall, "{tmp}/source.aex", "{in}/Tool.aex2"},
                   true,
                   "",
                   3,
                   "",
                   "{in}/Tool.aex2"},
        HelperCase{"NoExtension",
                   {kInstall, "{tmp}/source.aex", "{in}/Tool"},
                   true,
                   "",
                   3,
                   "",
                   "{in}/Tool"},
        HelperCase{"OnlyLeadingDot",
                   {kInstall, "{tmp}/source.aex", "{in}/.aex"},
                   true,
                   "",
                   3,
                   "",
                   "{in}/.aex"},
        HelperCase{"DotDotBackInside",
                   {kInstall, "{tmp}/source.aex", "{in}/sub/../Tool.aex"},
                   true,
                   "",
                   3,
                   "",
                   "{in}/Tool.aex"},
        HelperCase{"SiblingWithSamePrefix",
                   {kInstall, "{tmp}/source.aex", "{in}2/Tool.aex"},
                   true,
                   "",
                   3,
                   "",
                   "{in}2/Tool.aex"},
        HelperCase{"RemoveOutsideRefused",
                   {kRemove, "{tmp}/Other.aex"},
                   true,
                   "{tmp}/Other.aex",
                   3,
                   "",
                   ""},
        HelperCase{
            "RemoveSiblingRefused", {kRemove, "{in}2/Tool.aex"}, true, "{in}2/Tool.aex", 3, "", ""},
        HelperCase{"ProgramFilesUnset",
                   {kInstall, "{tmp}/source.aex", "{in}/Tool.aex"},
                   false,
                   "",
                   3,
                   "",
                   "{in}/Tool.aex"},
        HelperCase{"RemoveProgramFilesUnset",
                   {kRemove, "{in}/Tool.aex"},
                   false,
                   "{in}/Tool.aex",
                   3,
                   "",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// The helper runs with administrator rights, so it checks its own input: a name that Windows
// takes for a device is refused in every form, whether it ends the path or names a folder on
// the way, and nothing reaches a device.
TEST(HelperMode, RefusesDeviceNames) {
  TempDir tmp;
  fs::create_directories(tmp / "devices");
  test::DeviceStandIns devices(tmp / "devices");
  if (!devices.failure().empty()) GTEST_SKIP() << devices.failure();
  const auto programs = tmp / "Program Files";
  const auto in = programs / kPlugins / "Ostrel";
  fs::create_directories(in);
  write_file(tmp / "source.aex", "new");
  ScopedEnv env;
  env.set("PROGRAMFILES", programs.string());
  const std::string source = platform::path_text_lossy(tmp / "source.aex");
  const std::string folder = platform::path_text_lossy(in) + "\\";

  for (const char* name :
       {"COM1.aex", "com1.x.aex", "COM1 .aex", "COM1..aex", "lpt9.aex", "COM\xC2\xB9.aex",
        "Lpt\xC2\xB3.aex", "NUL.aex", "nul .aex", "AUX.aex", "prn.aex", "CON.aex", "CONIN$.aex",
        "conout$.aex", "COM1\\Tool.aex", "NUL.x\\Tool.aex"}) {
    const std::string target = folder + name;
    for (const auto& args : {std::vector<std::string>{kInstall, source, target},
                             std::vector<std::string>{kRemove, target}}) {
      const auto ran = test::run_program(test::real_binary(), args, tmp / "output.txt");
      EXPECT_EQ(ran.exit_code, 4) << args[0] << " " << name;
    }
  }
  EXPECT_EQ(devices.written(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(in));
  // Names that only look like devices are ordinary files.
  for (const char* name : {"COM10.aex", "CONSOLE.aex", "xNUL.aex"}) {
    const auto ran = test::run_program(test::real_binary(), {kInstall, source, folder + name},
                                       tmp / "output.txt");
    EXPECT_EQ(ran.exit_code, 0) << name;
    EXPECT_EQ(read_file(in / name), "new") << name;
  }
}
#endif

// Arguments that start no mode: the application would start normally.
TEST(HelperMode, OnlyTheExactFirstArgumentSelectsAMode) {
  const std::vector<std::vector<std::string>> cases = {
      {"ostrel"},
      {"ostrel", "--other"},
      {"ostrel", "--ELEVATED-REMOVE-AEX", "x.aex"},
      {"ostrel", "--Elevated-Install-Aex", "a.aex", "b.aex"},
      {"ostrel", "--minimized", "--elevated-remove-aex", "x.aex"},
      {"ostrel", "--elevated-remove-aex=x.aex"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(run_helper_mode(args), std::nullopt) << args.back();
  }
}

TEST(ElevationCommand, QuotesExecutableSwitchAndPaths) {
  struct Case {
    const char* executable;
    std::vector<std::string> paths;
    const char* expected;
  };
  const std::string tail =
      " -Verb RunAs -Wait -PassThru -WindowStyle Hidden -ErrorAction Stop; exit $p.ExitCode";
  const Case cases[] = {
      {"C:\\Apps\\ostrel.exe",
       {"C:\\t\\x.aex"},
       "$p = Start-Process -FilePath 'C:\\Apps\\ostrel.exe' -ArgumentList "
       "'--elevated-remove-aex','\"C:\\t\\x.aex\"'"},
      {"C:\\Program Files\\O'Brien\\ostrel.exe",
       {"C:\\a b\\s.aex", "C:\\Pro gram\\T.aex"},
       "$p = Start-Process -FilePath 'C:\\Program Files\\O''Brien\\ostrel.exe' -ArgumentList "
       "'--elevated-remove-aex','\"C:\\a b\\s.aex\"','\"C:\\Pro gram\\T.aex\"'"},
      {"C:\\\xE2\x80\x98q\xE2\x80\x99\\\xE2\x80\x9A\xE2\x80\x9B.exe",
       {"C:\\it's\\x.aex"},
       "$p = Start-Process -FilePath "
       "'C:\\\xE2\x80\x98\xE2\x80\x98q\xE2\x80\x99\xE2\x80\x99\\"
       "\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B.exe' -ArgumentList "
       "'--elevated-remove-aex','\"C:\\it''s\\x.aex\"'"},
      // Double typographic quotes are not single quotes to PowerShell.
      {"C:\\\xE2\x80\x9C"
       "a\xE2\x80\x9D.exe",
       {},
       "$p = Start-Process -FilePath 'C:\\\xE2\x80\x9C"
       "a\xE2\x80\x9D.exe' -ArgumentList "
       "'--elevated-remove-aex'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::elevation_command_text(c.executable, "--elevated-remove-aex", c.paths),
              c.expected + tail);
  }
}

TEST(ElevatedOutcome, MessageForEachOutcome) {
  struct Case {
    int exit_code;
    const char* standard_error;
    bool dismissed;
    std::optional<std::string> message;
  };
  const std::string declined =
      "This action needs administrator permission, and the permission prompt was declined.";
  const Case cases[] = {
      {0, "", false, std::nullopt},
      {0, "operation canceled", false, std::nullopt},
      {1, "", false, "The plug-in file could not be copied."},
      {2, "", false, "The installer was started with missing arguments."},
      {3, "", false, "The plug-in path was outside the expected folder."},
      {4, "", false,
       "The plug-in path held a name this system cannot give a file, such as a device name."},
      {259, "", false, "Exit code 259."},
      {-1, "", false, "Exit code -1."},
      {1, "The operation was canceled by the user.", false, declined},
      {3, "cancelled", false, declined},
      {1, "\xFF\xFE bad bytes, then canceled", false, declined},
      {1, "Canceled", false, "The plug-in file could not be copied."},
      {126, "", true, declined},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(elevated_outcome_message(c.exit_code, c.standard_error, c.dismissed), c.message)
        << c.exit_code << " " << c.standard_error;
  }
}

// The requesting side with a stand-in elevation program first on PATH. It records the program it
// was asked to run, then either runs the real executable with the same arguments or fails as the
// case says.
class RunElevatedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = tmp_ / "Program Files";
    plugins_ = programs_ / kPlugins / "Ostrel";
    write_file(tmp_ / "source.aex", "new");
    env_.set("PROGRAMFILES", programs_.string());
  }

  TempDir tmp_;
  ScopedEnv env_;
  test::ElevationStandIn stand_in_{tmp_ / "stand-in", env_};
  fs::path programs_;
  fs::path plugins_;
};

TEST_F(RunElevatedTest, RealInstanceOutcomes) {
  stand_in_.run(test::real_binary());
  struct Case {
    const char* name;
    const char* switch_name;
    std::vector<fs::path> paths;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"install",
       "--elevated-install-aex",
       {tmp_ / "source.aex", plugins_ / "A Tool.aex"},
       std::nullopt},
      {"missing source",
       "--elevated-install-aex",
       {tmp_ / "none.aex", plugins_ / "B.aex"},
       "The plug-in file could not be copied."},
      {"only a source",
       "--elevated-install-aex",
       {tmp_ / "source.aex"},
       "The installer was started with missing arguments."},
      {"outside",
       "--elevated-install-aex",
       {tmp_ / "source.aex", tmp_ / "C.aex"},
       "The plug-in path was outside the expected folder."},
      {"remove", "--elevated-remove-aex", {plugins_ / "A Tool.aex"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto done = run_elevated(c.switch_name, c.paths);
    EXPECT_EQ(done.ok(), !c.error.has_value()) << c.name;
    if (c.error && !done.ok()) {
      EXPECT_EQ(done.error(), *c.error) << c.name;
    }
    if (std::string(c.name) == "install") {
      EXPECT_EQ(read_file(plugins_ / "A Tool.aex"), "new");
    }
  }
  EXPECT_FALSE(fs::exists(plugins_ / "A Tool.aex"));
  // The elevation program was asked to run this very executable.
  EXPECT_EQ(stand_in_.asked_program(), platform::path_text_lossy(test::this_program()));
}

TEST_F(RunElevatedTest, InstallAexElevatedPrefixesItsErrors) {
  stand_in_.run(test::real_binary());
  EXPECT_TRUE(install_aex_elevated(tmp_ / "source.aex", plugins_ / "T.aex").ok());
  EXPECT_EQ(read_file(plugins_ / "T.aex"), "new");
  const auto refused = install_aex_elevated(tmp_ / "source.aex", tmp_ / "T.aex");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Could not install the plug-in: The plug-in path was outside the expected folder.");
}

TEST_F(RunElevatedTest, DeclinedOrUnexpectedElevation) {
  const std::string declined =
      "This action needs administrator permission, and the permission prompt was declined.";
  struct Case {
    int exit_code;
    const char* standard_error;
    std::string error;
  };
  const Case cases[] = {
      {1, "The operation was canceled by the user.", declined},
      {42, "", "Exit code 42."},
#ifdef _WIN32
      {-1, "", "Exit code -1."},
      // What Windows PowerShell says when the consent prompt is declined.
      {1,
       "Start-Process : This command cannot be run due to the error: The operation was canceled "
       "by the user.",
       declined},
#else
      // pkexec's own codes for a dismissed prompt and a refusal.
      {126, "Error executing command as another user: Request dismissed", declined},
      {127, "Not authorized", declined},
#endif
  };
  for (const auto& c : cases) {
    stand_in_.fail(c.exit_code, c.standard_error);
    const auto done = run_elevated("--elevated-remove-aex", {plugins_ / "X.aex"});
    ASSERT_FALSE(done.ok()) << c.standard_error;
    EXPECT_EQ(done.error(), c.error) << c.standard_error;
  }
#ifndef _WIN32
  // Standard input is empty, so cat ends at once; a killed pkexec reports its signal.
  for (const auto& [body, error] :
       {std::pair<const char*, const char*>{"cat; exit 42", "Exit code 42."},
        {"kill -9 $$", "Exit code 137."}}) {
    stand_in_.script(body);
    const auto done = run_elevated("--elevated-remove-aex", {plugins_ / "X.aex"});
    ASSERT_FALSE(done.ok()) << body;
    EXPECT_EQ(done.error(), error) << body;
  }
#endif
}

// The elevation program may wait at the consent prompt for as long as the user takes. Meanwhile
// the tool service can quit and start again on its port, and a connection it closed ends for the
// panel: the waiting child holds none of the service's sockets. (Under Wine a child holding the
// listener even keeps the first service from ending: its pending accept never completes.)
TEST_F(RunElevatedTest, AWaitingHelperHoldsNoServiceSocket) {
  constexpr const char* kRequest =
      R"({"type":"getBounds","prefix":"TESSL","data":{"points":[[0,0],[4,3]],"requestId":1}})";
  auto first = ws::BackgroundService::start(0);
  ASSERT_TRUE(first) << first.error();
  const std::uint16_t port = (*first)->port();
  auto panel = test::WsClient::connect(port);
  ASSERT_TRUE(panel) << panel.error();
  ASSERT_TRUE(panel->request(kRequest)) << "the connection is accepted and served";

  const auto release = tmp_ / "release";
  const auto log = tmp_ / "helper.log";
  stand_in_.run_when_released(test::real_binary(), release, log);
  std::thread helper(
      [&] { (void)run_elevated("--elevated-remove-aex", {plugins_ / "Waiting.aex"}); });
  const auto waiting = [&] { return fs::exists(log) && read_file(log) == "enter\n"; };
  for (int i = 0; i < 3000 && !waiting(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting()) << "the helper never started";

  first->reset();
  const auto ended = panel->read();
  ASSERT_FALSE(ended);
  // The service dropped it; one that stayed open would run into the client's patience instead.
  EXPECT_EQ(ended.error(), "End of file");
  ws::ServiceOptions options;
  options.bind_patience = std::chrono::seconds(2);
  auto second = ws::BackgroundService::start(port, {}, options);
  EXPECT_TRUE(second) << second.error();
  if (second) {
    auto again = test::WsClient::connect(port);
    ASSERT_TRUE(again) << again.error();
    const auto answer = again->request(kRequest);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_NE(answer->find("\"bounds\""), std::string::npos) << *answer;
  }

  write_file(release, "");
  helper.join();
  EXPECT_EQ(read_file(log), "enter\nleave\n");
}

#ifdef _WIN32
// PowerShell reads its working folder as a wildcard pattern: one holding [ or ] would make every
// command fail. It starts in the system folder, whatever folder this program is in.
TEST_F(RunElevatedTest, PowerShellStartsInTheSystemFolder) {
  const auto bracketed = tmp_ / "Tools [v2]";
  fs::create_directories(bracketed);
  const auto before = fs::current_path();
  fs::current_path(bracketed);
  stand_in_.run(test::real_binary());
  const auto done =
      run_elevated("--elevated-install-aex", {tmp_ / "source.aex", plugins_ / "W.aex"});
  fs::current_path(before);
  EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error());
  EXPECT_EQ(read_file(plugins_ / "W.aex"), "new");

  wchar_t system[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH + 1);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(stand_in_.working_folder(),
            platform::path_text_lossy(fs::path(std::wstring(system, n))));
}
#endif

TEST_F(RunElevatedTest, MissingElevationProgramIsAnError) {
  env_.set("PATH", (tmp_ / "empty").string());
  const auto done = run_elevated("--elevated-remove-aex", {plugins_ / "X.aex"});
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error().find("(os error 2)"), std::string::npos) << done.error();
}

}  // namespace
}  // namespace ostrel::tools
