// A restart starts the same program again with the same arguments.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/windows/wide_text.h"
#include "shell/app_state.h"

namespace fs = std::filesystem;

namespace {

TEST(RestartTest, TheSameProgramStartsWithTheSameArguments) {
  // Should the arguments not arrive, the started copy must not start another one in turn.
  if (GetEnvironmentVariableW(L"OSTREL_RESTARTED", nullptr, 0) > 0) GTEST_SKIP();
  SetEnvironmentVariableW(L"OSTREL_RESTARTED", L"1");
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const fs::path folder =
      fs::path(temp) / (L"ostrel restart " + std::to_wstring(GetCurrentProcessId()));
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

}  // namespace
