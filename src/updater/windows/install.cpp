#include <windows.h>

#include <random>
#include <string>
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
constexpr int kNameAttempts = 16;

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

// A new file of our own in the temp folder: never one that is already there.
Result<std::wstring> write_new_file(const std::filesystem::path& folder, const std::string& bytes) {
  std::random_device random;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::wstring path =
        (folder / (L"Ostrel-update-" + std::to_wstring(random()) + L"-setup.exe")).wstring();
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return Err(last_error("cannot write the setup program"));
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                &written, nullptr) &&
                    written == bytes.size() && ::FlushFileBuffers(file.get());
    if (!ok) {
      std::string error = last_error("cannot write the setup program");
      file.reset();
      ::DeleteFileW(path.c_str());
      return Err(std::move(error));
    }
    return path;
  }
  return Err(std::string("cannot write the setup program: no free name in the temp folder"));
}

}  // namespace

// The verified setup program goes to the temp folder and starts from there with the install
// mode's switches. It replaces the program once this process has ended, and starts it again.
Result<AfterInstall> install_package(const std::string& package, const std::filesystem::path&,
                                     const std::string& install_mode) {
  if (package.size() > MAXDWORD) return Err(std::string("the setup program is too large"));
  Result<std::filesystem::path> folder = platform::temp_folder();
  if (!folder) return Err("no temp folder: " + folder.error());
  Result<std::wstring> path = write_new_file(*folder, package);
  if (!path) return Err(path.error());

  std::wstring command = platform::command_line(*path, switches(install_mode));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(path->c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    std::string error = last_error("cannot start the setup program");
    ::DeleteFileW(path->c_str());
    return Err(std::move(error));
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
