/*
 * Reads the light and dark settings from the user's registry on each call, so callers see a change
 * without any cache to refresh.
 */
#include "shell/win32/system_theme.h"

#include <cwchar>

#include "platform/windows/registry.h"

namespace ostrel::shell::win32 {
namespace {

constexpr const wchar_t* kPersonalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

}  // namespace

bool taskbar_is_light() {
  return platform::read_dword(HKEY_CURRENT_USER, kPersonalize, L"SystemUsesLightTheme")
             .value_or(0) != 0;
}

bool apps_are_light() {
  return platform::read_dword(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme").value_or(1) !=
         0;
}

bool is_colour_mode_change(LPARAM lparam) {
  const auto* area = reinterpret_cast<const wchar_t*>(lparam);
  // Other settings broadcast the same message with another name or a null pointer.
  return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

}  // namespace ostrel::shell::win32
