#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "platform/temp_folder.h"
#include "platform/windows/command_line.h"
#include "platform/windows/unique_handle.h"
#include "updater/updater.h"

namespace ostrel::updater {
namespace {

using platform::UniqueHandle;

// A setup program that fails on its arguments or its own checks ends within this time; ours
// stays to wait for this process to end.
constexpr DWORD kStartCheckMs = 1000;
// The name under which earlier versions wrote the setup program straight into the temp folder:
// the prefix, a random number, the suffix.
constexpr std::wstring_view kNamePrefix = L"Ostrel-update-";
constexpr std::wstring_view kNameSuffix = L"-setup.exe";
constexpr DWORD kRetryMs = 1000;

bool is_setup_program_name(std::wstring_view name) {
  if (name.size() <= kNamePrefix.size() + kNameSuffix.size() || !name.starts_with(kNamePrefix) ||
      !name.ends_with(kNameSuffix)) {
    return false;
  }
  name.remove_prefix(kNamePrefix.size());
  name.remove_suffix(kNameSuffix.size());
  return std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Setup programs of earlier updates: plain files named as ours are.
std::vector<std::wstring> setup_programs_in(const std::filesystem::path& folder) {
  std::vector<std::wstring> found;
  const std::wstring pattern =
      (folder / (std::wstring(kNamePrefix) + L"*" + std::wstring(kNameSuffix))).wstring();
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((entry.dwFileAttributes & not_plain) == 0 && is_setup_program_name(entry.cFileName)) {
      found.push_back((folder / entry.cFileName).wstring());
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return found;
}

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

// The setup program finds the installed program itself.
std::filesystem::path running_executable() { return {}; }

void remove_update_leftovers(const std::filesystem::path&, std::chrono::milliseconds patience) {
  Result<std::filesystem::path> folder = platform::temp_folder();
  if (!folder) return;
  std::vector<std::wstring> left = setup_programs_in(*folder);
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    std::erase_if(left, [](const std::wstring& path) {
      return ::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    });
    if (left.empty() || std::chrono::steady_clock::now() >= until) return;
    // Still running (the one that started this process may not have ended yet).
    ::Sleep(kRetryMs);
  }
}

}  // namespace ostrel::updater
