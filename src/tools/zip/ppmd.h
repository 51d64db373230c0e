#pragma once
// PPMd variant I revision 1 as ZIP method 98 stores it: a 2-byte parameter word
// (order, memory size, restoration method) followed by the range-coded stream.

#include <cstdint>
#include <memory>

#include "tools/zip/decoder.h"

namespace ostrel::zip {

// The stream has no end mark that must be present, so decoding stops after `size` bytes.
std::unique_ptr<Decoder> make_ppmd_decoder(std::uint64_t size);

}  // namespace ostrel::zip
