#pragma once
// The colours of a window's title bar.

#include <windows.h>

namespace ostrel::shell::win32 {

// Asks the desktop window manager for a dark (or the usual light) title bar; Windows versions
// without dark title bars keep theirs.
void use_dark_title_bar(HWND window, bool dark);

}  // namespace ostrel::shell::win32
