#pragma once
// Inflate with a 64 KiB window, length code 285 taking 16 extra bits and distance codes 30/31.

#include <memory>

#include "tools/zip/decoder.h"

namespace ostrel::zip {

std::unique_ptr<Decoder> make_deflate64_decoder();

}  // namespace ostrel::zip
