#pragma once
// An entry's stored bytes, read from the archive through one fixed buffer.

#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"
#include "tools/zip/source.h"

namespace ostrel::zip {

class CompressedInput {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  // Reads through `buffer`, which must outlive the input, or through one of its own.
  CompressedInput(Source& source, std::uint64_t offset, std::uint64_t length,
                  std::span<std::uint8_t> buffer);
  CompressedInput(Source& source, std::uint64_t offset, std::uint64_t length);

  // The bytes not yet consumed, refilled from the archive when none are left.
  // Empty once the entry's stored data is used up. The error is "i/o error".
  Result<std::span<const std::uint8_t>> fill();
  void consume(std::size_t n) { pos_ += n; }
  // Stored bytes not yet loaded into the buffer.
  std::uint64_t remaining_after_buffer() const { return remaining_; }

 private:
  Source& source_;
  std::uint64_t next_;
  std::uint64_t remaining_;
  std::unique_ptr<std::uint8_t[]> own_buffer_;
  std::span<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

}  // namespace ostrel::zip
