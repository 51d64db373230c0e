/*
 * Runs a program to its end with its output and errors going to one file, then returns the exit
 * code together with that file's content.
 */
#include "support/run_program.h"

#include <windows.h>

#include "platform/path_text.h"
#include "platform/windows/command_line.h"
#include "support/temp_dir.h"

namespace ostrel::test {

Ran run_program(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& output_file) {
  const std::wstring exe = platform::path_from_text(program).native();
  std::vector<std::wstring> wide_args;
  for (const auto& a : args) wide_args.push_back(platform::path_from_text(a).native());
  std::wstring line = platform::command_line(exe, wide_args);

  // The child gets these handles because they are marked inheritable here and CreateProcessW is
  // passed TRUE; either one alone is not enough.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Reading from NUL ends at once, so a child that reads its input does not wait for a console.
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  Ran ran;
  // CreateProcessW may write into the command line, hence the mutable data(). If the start fails,
  // exit_code keeps its default and the file stays empty.
  if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &info)) {
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(info.hProcess, &code)) ran.exit_code = static_cast<int>(code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  ran.output = read_file(output_file);
  return ran;
}

std::filesystem::path this_program() { return platform::executable_path_wide().value(); }

}  // namespace ostrel::test
