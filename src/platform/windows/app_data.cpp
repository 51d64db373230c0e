#include "platform/app_data.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

// The variable's value when it holds an absolute path; otherwise none.
std::filesystem::path absolute_variable(const wchar_t* name) {
  wchar_t value[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  std::filesystem::path p(std::wstring(value, n));
  return p.is_absolute() ? p : std::filesystem::path();
}

// The folder is named by its variable; the shell's known folder stands in when the variable is
// missing or not an absolute path.
Result<std::filesystem::path> per_user_folder(const wchar_t* variable, REFKNOWNFOLDERID known,
                                              std::string_view identifier) {
  std::filesystem::path base = absolute_variable(variable);
  if (base.empty()) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(known, KF_FLAG_DEFAULT, nullptr, &raw);
    if (FAILED(hr)) {
      if (raw) CoTaskMemFree(raw);
      return Err(os_error_text(static_cast<int>(HRESULT_CODE(hr))));
    }
    base = raw;
    CoTaskMemFree(raw);
  }
  // The identifier is ASCII; u8path keeps it right whatever it holds.
  return base / std::filesystem::path(std::u8string(identifier.begin(), identifier.end()));
}

}  // namespace

Result<std::filesystem::path> app_data_folder(std::string_view identifier) {
  return per_user_folder(L"APPDATA", FOLDERID_RoamingAppData, identifier);
}

Result<std::filesystem::path> local_app_data_folder(std::string_view identifier) {
  return per_user_folder(L"LOCALAPPDATA", FOLDERID_LocalAppData, identifier);
}

}  // namespace ostrel::platform
