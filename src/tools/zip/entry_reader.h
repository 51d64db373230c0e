#pragma once
// Streams one entry's decompressed data and checks its CRC-32 at the end.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/result.h"
#include "tools/zip/archive.h"
#include "tools/zip/compressed_input.h"
#include "tools/zip/decoder.h"

namespace ostrel::zip {

class EntryReader {
 public:
  // Refuses encrypted entries and unknown methods; checks the local header.
  static Result<EntryReader> open(Source& source, const Entry& entry);

  // Fills out with the next bytes; 0 at the end, after the CRC-32 has matched.
  Result<std::size_t> read(std::span<std::uint8_t> out);

 private:
  EntryReader(const Entry& entry, std::unique_ptr<CompressedInput> input,
              std::unique_ptr<Decoder> decoder);

  std::uint64_t size_;
  std::uint32_t expected_crc_;
  std::unique_ptr<CompressedInput> input_;
  std::unique_ptr<Decoder> decoder_;  // null for stored entries
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool checked_ = false;
};

}  // namespace ostrel::zip
