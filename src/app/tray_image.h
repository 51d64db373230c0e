#pragma once
// The tray icon: 44 x 44 RGBA PNGs of the mark, built into the program. The white one is the
// template; the dark one is for a light taskbar, where white would not show.

#include <cstdint>
#include <span>

namespace ostrel::app {

std::span<const std::uint8_t> tray_image_png();
std::span<const std::uint8_t> tray_dark_image_png();

}  // namespace ostrel::app
