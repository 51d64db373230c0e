// The elevated plug-in file mode: the real executable's helper mode, and the requesting side
// through a stand-in elevation program on PATH.
#include "tools/elevated.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/elevation.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

extern char** environ;

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

std::string binary() {
  const char* b = std::getenv("OSTREL_BINARY");
  return b ? b : "";
}

struct Ran {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs the real executable with `args`, in this process's environment.
Ran run_binary(const std::vector<std::string>& args, const fs::path& output_file) {
  std::vector<std::string> all{binary()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  Ran ran;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ran.output = read_file(output_file);
  return ran;
}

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
  const auto ran = run_binary(args, tmp / "output.txt");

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

// The requesting side with a stand-in `pkexec` first on PATH. It records the program it was asked
// to run, then either runs the real executable with the remaining arguments or does what the case
// script says.
class RunElevatedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "bin");
    programs_ = tmp_ / "Program Files";
    plugins_ = programs_ / kPlugins / "Ostrel";
    write_file(tmp_ / "source.aex", "new");
    env_.set("PROGRAMFILES", programs_.string());
    env_.set("PATH", (tmp_ / "bin").string() + ":" + std::getenv("PATH"));
  }

  void stand_in(const std::string& body) {
    const auto script = tmp_ / "bin" / "pkexec";
    write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (tmp_ / "asked").string() +
                           "\"\nshift\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  TempDir tmp_;
  ScopedEnv env_;
  fs::path programs_;
  fs::path plugins_;
};

TEST_F(RunElevatedTest, RealInstanceOutcomes) {
  stand_in("exec \"" + binary() + "\" \"$@\"");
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
  EXPECT_EQ(read_file(tmp_ / "asked"), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(RunElevatedTest, InstallAexElevatedPrefixesItsErrors) {
  stand_in("exec \"" + binary() + "\" \"$@\"");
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
    const char* script;
    std::string error;
  };
  const Case cases[] = {
      {"echo 'Error executing command as another user: Request dismissed' >&2; exit 126", declined},
      {"echo 'Not authorized' >&2; exit 127", declined},
      {"echo 'The operation was canceled by the user.' >&2; exit 1", declined},
      {"cat; exit 42", "Exit code 42."},  // standard input is empty, so cat ends at once
      {"kill -9 $$", "Exit code 137."},
  };
  for (const auto& c : cases) {
    stand_in(c.script);
    const auto done = run_elevated("--elevated-remove-aex", {plugins_ / "X.aex"});
    ASSERT_FALSE(done.ok()) << c.script;
    EXPECT_EQ(done.error(), c.error) << c.script;
  }
}

TEST_F(RunElevatedTest, MissingElevationProgramIsAnError) {
  env_.set("PATH", (tmp_ / "bin").string());
  const auto done = run_elevated("--elevated-remove-aex", {plugins_ / "X.aex"});
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error().find("(os error 2)"), std::string::npos) << done.error();
}

}  // namespace
}  // namespace ostrel::tools
