#pragma once
// The light and dark modes the user chose in Windows' colour settings.

#include <windows.h>

namespace ostrel::shell::win32 {

// Whether the taskbar and the notification area are light. Windows before the light taskbar
// has no setting, and its taskbar is dark.
bool taskbar_is_light();
// Whether programs are asked to show themselves light (the default when nothing is set).
bool apps_are_light();
// Whether a WM_SETTINGCHANGE with this lParam announces a change of those modes.
bool is_colour_mode_change(LPARAM lparam);

}  // namespace ostrel::shell::win32
