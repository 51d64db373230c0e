// A restart starts the same program again with the same arguments, unless an exit was asked for
// first.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/windows/wide_text.h"
#include "shell/app_state.h"

namespace fs = std::filesystem;

namespace {

// True in a copy this test started: should the arguments not arrive, that copy must not start
// another one in turn. Marks the environment the copies inherit.
bool started_by_a_restart() {
  if (GetEnvironmentVariableW(L"OSTREL_RESTARTED", nullptr, 0) > 0) return true;
  SetEnvironmentVariableW(L"OSTREL_RESTARTED", L"1");
  return false;
}

// A path of this process's own in the temp folder.
fs::path temp_path(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return fs::path(temp) / (name + L" " + std::to_wstring(GetCurrentProcessId()));
}

TEST(RestartTest, TheSameProgramStartsWithTheSameArguments) {
  if (started_by_a_restart()) GTEST_SKIP();
  const fs::path folder = temp_path(L"ostrel restart");
  fs::create_directories(folder);
  // A space and letters outside ASCII, which must reach the new process as they are.
  const fs::path report = folder / L"r\u00e9sum\u00e9 of the run.json";

  // This test program again, running no test and writing its report where the arguments say.
  auto spawned = ostrel::shell::backend_spawn(
      {"(the running executable is started)", "--gtest_filter=-*",
       "--gtest_output=json:" + ostrel::platform::to_utf8(report.wstring())});
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  bool written = false;
  for (int i = 0; i < 200 && !written; ++i) {
    Sleep(50);
    std::error_code ec;
    written = fs::file_size(report, ec) > 0 && !ec;
  }
  EXPECT_TRUE(written);
  Sleep(500);  // the report's writer ends
  std::error_code ec;
  fs::remove_all(folder, ec);
}

TEST(RestartTest, ARestartAfterAnExitStartsNothing) {
  if (started_by_a_restart()) GTEST_SKIP();
  const fs::path report = temp_path(L"ostrel restart after exit");

  // As when the updater has handed over to a setup program and the page then asks to restart:
  // both requests wait in the queue, the exit first.
  auto state = std::make_shared<ostrel::shell::AppState>();
  state->args = {"(the running executable)", "--gtest_filter=-*",
                 "--gtest_output=json:" + ostrel::platform::to_utf8(report.wstring())};
  ostrel::shell::AppHandle app(state);
  state->setup = [](const ostrel::shell::AppHandle& handle) -> ostrel::Result<void> {
    handle.exit(0);
    handle.restart();
    return {};
  };
  ASSERT_TRUE(ostrel::shell::backend_run(app, state).ok());
  EXPECT_EQ(state->exit_code, 0);
  // A started copy would have written its report by now.
  Sleep(3000);
  EXPECT_FALSE(fs::exists(report));
  std::error_code ec;
  fs::remove(report, ec);
}

}  // namespace
