#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/os_error.h"
#include "updater/updater.h"

namespace ostrel::updater {
namespace {

// An MSI package starts with the compound-file signature; anything else is run as our own
// setup program.
bool is_msi(const std::string& package) {
  static constexpr unsigned char kCompound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return package.size() >= sizeof kCompound &&
         std::equal(std::begin(kCompound), std::end(kCompound),
                    reinterpret_cast<const unsigned char*>(package.data()));
}

// Switches per install mode: "passive" shows progress only, "quiet" nothing, "basicUi" the
// installer's own pages.
std::wstring switches(bool msi, const std::string& mode) {
  if (mode == "quiet") return msi ? L"/quiet" : L"/S";
  if (mode == "basicUi") return L"";
  return msi ? L"/passive" : L"/P";
}

std::string last_error(const std::string& what) {
  return what + ": " + platform::os_error_text(static_cast<int>(::GetLastError()));
}

}  // namespace

// The verified installer goes to the temp folder and runs from there; the running program then
// exits so the installer can replace it.
Result<void> install_package(const std::string& package, const std::filesystem::path&,
                             const std::string& install_mode) {
  const bool msi = is_msi(package);
  wchar_t folder[MAX_PATH + 1] = {};
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0) return Err(last_error("no temp folder"));
  std::filesystem::path path =
      std::filesystem::path(folder) /
      (L"ostrel-update-" + std::to_wstring(::GetCurrentProcessId()) + (msi ? L".msi" : L".exe"));
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Err(last_error("cannot write the installer"));
  DWORD written = 0;
  const BOOL ok =
      ::WriteFile(file, package.data(), static_cast<DWORD>(package.size()), &written, nullptr) &&
      written == package.size() && ::FlushFileBuffers(file);
  ::CloseHandle(file);
  if (!ok) {
    ::DeleteFileW(path.c_str());
    return Err(last_error("cannot write the installer"));
  }

  std::wstring program = msi ? L"msiexec.exe" : path.wstring();
  std::wstring arguments = msi ? L"/i \"" + path.wstring() + L"\" " : L"";
  arguments += switches(msi, install_mode);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpParameters = arguments.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return Err(last_error("cannot start the installer"));
  return {};
}

}  // namespace ostrel::updater
