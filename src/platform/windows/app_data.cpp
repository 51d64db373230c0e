#include "platform/app_data.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include "platform/os_error.h"

namespace ostrel::platform {

Result<std::filesystem::path> app_data_folder(std::string_view identifier) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  if (FAILED(hr)) {
    if (raw) CoTaskMemFree(raw);
    return Err(os_error_text(static_cast<int>(HRESULT_CODE(hr))));
  }
  std::filesystem::path base(raw);
  CoTaskMemFree(raw);
  // The identifier is ASCII; u8path keeps it right whatever it holds.
  return base / std::filesystem::path(std::u8string(identifier.begin(), identifier.end()));
}

}  // namespace ostrel::platform
