/*
 * Finds the user's profile folder: USERPROFILE wins if it holds an absolute path, else the system
 * is asked, and if that fails too the path is empty.
 */
#include "platform/home_folder.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <string>

namespace ostrel::platform {

std::filesystem::path home_folder() {
  const DWORD need = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  // A size of 1 is the NUL alone, a variable set to nothing.
  if (need > 1) {
    std::wstring value(need, L'\0');
    const DWORD got = GetEnvironmentVariableW(L"USERPROFILE", value.data(), need);
    value.resize(got);
    std::filesystem::path p(value);
    if (got > 0 && got < need && p.is_absolute()) return p;
  }
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &raw);
  std::filesystem::path p;
  if (SUCCEEDED(hr)) p = raw;
  if (raw) CoTaskMemFree(raw);
  return p;
}

}  // namespace ostrel::platform
