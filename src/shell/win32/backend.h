#pragma once
// What the Win32 back end's parts share.

#include <windows.h>

#include <cstdint>

namespace ostrel::shell::win32 {

// The hidden window that runs posted work and owns the app's windows, which keeps them off the
// taskbar. Exists while the event loop runs.
HWND host_window();

// The Win32 error code for a failed ShellExecuteW, from the value it returned (32 or less).
int shell_execute_error(std::intptr_t returned);

}  // namespace ostrel::shell::win32
