#include "shell/win32/title_bar.h"

namespace ostrel::shell::win32 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, and the number it had before Windows 10 20H1; MinGW's headers
// know neither.
constexpr DWORD kDarkMode = 20;
constexpr DWORD kDarkModeBefore20H1 = 19;

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// From the system folder only, and only when a window needs it.
SetWindowAttribute set_window_attribute() {
  static const SetWindowAttribute found = []() -> SetWindowAttribute {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dwm) return nullptr;
    return reinterpret_cast<SetWindowAttribute>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  }();
  return found;
}

}  // namespace

void use_dark_title_bar(HWND window, bool dark) {
  SetWindowAttribute set = set_window_attribute();
  if (!set) return;
  const BOOL value = dark ? TRUE : FALSE;
  if (FAILED(set(window, kDarkMode, &value, sizeof value))) {
    set(window, kDarkModeBefore20H1, &value, sizeof value);
  }
}

}  // namespace ostrel::shell::win32
