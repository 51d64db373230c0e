#pragma once
// Icons made from the program's built-in RGBA images.

#include <windows.h>

#include "shell/config.h"

namespace ostrel::shell::win32 {

// `image` scaled to `size` x `size` pixels (averaging, so a larger image stays smooth); nothing
// when the image is empty or the icon cannot be made. The caller destroys it.
HICON icon_from_rgba(const RgbaImage& image, int size);

// The scaling alone, for tests: straight alpha in and out.
RgbaImage scale_rgba(const RgbaImage& image, int width, int height);

}  // namespace ostrel::shell::win32
