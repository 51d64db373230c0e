#include "platform/temp_folder.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ostrel::platform {

namespace {
using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
}

Result<std::filesystem::path> temp_folder() {
  // GetTempPath2W exists from Windows 11 and Server 2022 on; look it up at run time.
  auto get = reinterpret_cast<GetTempPath2>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  if (!get) get = &::GetTempPathW;
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD n = get(MAX_PATH + 1, folder);
  if (n == 0) return Err(os_error_text(static_cast<int>(::GetLastError())));
  if (n > MAX_PATH) return Err(os_error_text(ERROR_INSUFFICIENT_BUFFER));
  return std::filesystem::path(std::wstring(folder, n));
}

}  // namespace ostrel::platform
