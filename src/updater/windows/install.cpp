#include <windows.h>

#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/unique_handle.h"
#include "updater/updater.h"

namespace ostrel::updater {
namespace {

using platform::UniqueHandle;

// A setup program that fails on its arguments or its own checks ends within this time; ours
// stays to wait for this process to end.
constexpr DWORD kStartCheckMs = 1000;

// Switches per install mode: "passive" shows progress only, "quiet" nothing, "basicUi" the
// setup program's own pages.
std::vector<std::wstring> switches(const std::string& mode) {
  if (mode == "quiet") return {L"/S"};
  if (mode == "basicUi") return {};
  return {L"/P"};
}

std::string last_error(const std::string& what) {
  return what + ": " + platform::os_error_text(static_cast<int>(::GetLastError()));
}

}  // namespace

// A setup program's name: Windows would ask for administrator rights for some other names.
std::filesystem::path package_file_name() { return L"Ostrel-update-setup.exe"; }

// The verified setup program starts from its download folder with the install mode's switches.
// It replaces the program once this process has ended, and starts it again.
Result<AfterInstall> install_package(const std::filesystem::path& package,
                                     const std::filesystem::path&,
                                     const std::string& install_mode) {
  const std::wstring& path = package.native();
  std::wstring command = platform::command_line(path, switches(install_mode));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return Err(last_error("cannot start the setup program"));
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  if (::WaitForSingleObject(process.get(), kStartCheckMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    return Err("the setup program ended at once with exit code " + std::to_string(code));
  }
  return AfterInstall::Exit;
}

}  // namespace ostrel::updater
