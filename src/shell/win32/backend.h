#pragma once
// What the Win32 back end's parts share.

#include <windows.h>

namespace ostrel::shell::win32 {

// The hidden window that runs posted work and owns the app's windows, which keeps them off the
// taskbar. Exists while the event loop runs.
HWND host_window();

}  // namespace ostrel::shell::win32
