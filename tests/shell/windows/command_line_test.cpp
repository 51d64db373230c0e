// Command lines built for CreateProcessW and the Run value split back into the same arguments.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/windows/command_line.h"

using ostrel::platform::command_line;

namespace {

// CommandLineToArgvW returns the pointers and their texts in one block, so they are copied first
// and then released with a single LocalFree.
std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(argv, argv + count);
  LocalFree(argv);
  return out;
}

TEST(CommandLineTest, ArgumentsComeBackUnchanged) {
  const std::wstring program = L"C:\\Program Files\\Ostrel\\ostrel.exe";
  const std::vector<std::vector<std::wstring>> cases = {
      {L"--autostart"},
      {L"two words", L""},
      {L"quote\"inside", L"\"", L"tab\there"},
      {L"trailing\\", L"trailing space\\ x\\", L"C:\\dir with space\\"},
      {L"back\\\\slash\\\"q", L"\\\\server\\share"},
      {L"\u00e9t\u00e9", L"--elevated-install-aex"},
  };
  for (const auto& args : cases) {
    const std::wstring line = command_line(program, args);
    std::vector<std::wstring> expected = {program};
    // The splitter returns the program as the first argument, so it is expected too.
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(split(line), expected) << std::string(line.begin(), line.end());
  }
}

TEST(CommandLineTest, TheProgramIsQuotedAndPlainArgumentsAreNot) {
  EXPECT_EQ(command_line(L"C:\\Program Files\\Ostrel\\ostrel.exe", {L"--autostart"}),
            L"\"C:\\Program Files\\Ostrel\\ostrel.exe\" --autostart");
  // An empty argument has to be written as a pair of quotes, or it would vanish from the line.
  EXPECT_EQ(command_line(L"C:\\o.exe", {L"a b", L""}), L"\"C:\\o.exe\" \"a b\" \"\"");
}

}  // namespace
