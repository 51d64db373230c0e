#pragma once
// Decoding the program's built-in images.

#include <cstdint>
#include <span>

#include "base/result.h"
#include "shell/config.h"

namespace ostrel::shell {

// A PNG to straight (not premultiplied) RGBA.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace ostrel::shell
