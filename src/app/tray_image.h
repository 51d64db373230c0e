#pragma once
// The tray icon: a 44 x 44 RGBA PNG of a white mark, built into the program.

#include <cstdint>
#include <span>

namespace ostrel::app {

std::span<const std::uint8_t> tray_image_png();

}  // namespace ostrel::app
