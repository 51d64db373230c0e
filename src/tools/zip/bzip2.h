#pragma once
// bzip2 as ZIP method 12 stores it: one stream of Burrows-Wheeler blocks, each with its
// Huffman-coded move-to-front symbols and its CRC, and the stream's combined CRC at the end.

#include <memory>

#include "tools/zip/decoder.h"

namespace ostrel::zip {

std::unique_ptr<Decoder> make_bzip2_decoder();

}  // namespace ostrel::zip
