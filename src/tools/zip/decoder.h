#pragma once
// Decompressors behind the entry reader, one per ZIP method.

#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"
#include "tools/zip/compressed_input.h"

namespace ostrel::zip {

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Fills out with the next decompressed bytes; 0 only when the stream has ended.
  // Errors are the decompressor's own message.
  virtual Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) = 0;
  // Makes the decoder ready for a new stream, of an entry of `size` bytes, keeping its memory;
  // false where it cannot start over.
  virtual bool restart(std::uint64_t /*size*/) { return false; }
};

// Null for a method outside the accepted set. Stored entries (method 0) need no decoder.
// `size` is the entry's uncompressed size, needed where the stream carries no end mark.
std::unique_ptr<Decoder> make_decoder(std::uint16_t method, std::uint64_t size);
bool method_supported(std::uint16_t method);

}  // namespace ostrel::zip
