/*
 * Turns a Windows error code into readable text that keeps the number, and works out once per
 * process whether Wine is underneath.
 */
#include "support/os_error_text.h"

#include <windows.h>

#include "platform/path_text.h"

namespace ostrel::test {

std::string os_error_text(int code) {
  wchar_t buffer[512];
  // Messages may hold inserts such as %1, and no arguments are passed for them here. On failure n
  // is 0, so the result is just the number part.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, buffer, 512, nullptr);
  // The system's messages end in a line break.
  while (n > 0 && (buffer[n - 1] == L'\n' || buffer[n - 1] == L'\r' || buffer[n - 1] == L' ')) --n;
  return platform::path_text_lossy(std::wstring(buffer, n)) + " (os error " + std::to_string(code) +
         ")";
}

bool running_under_wine() {
  static const bool wine =
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

}  // namespace ostrel::test
