#pragma once
// Streams one entry's decompressed data and checks its CRC-32 at the end.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"
#include "tools/zip/archive.h"
#include "tools/zip/compressed_input.h"
#include "tools/zip/decoder.h"

namespace ostrel::zip {

// What reading an archive's entries one after another keeps from one entry to the next: the
// input buffer and the decoders that can start over, so that each entry does not begin on fresh
// memory. One entry at a time reads through it, and it outlives that entry's reader.
class EntryBuffers {
 public:
  EntryBuffers();
  ~EntryBuffers();
  EntryBuffers(const EntryBuffers&) = delete;
  EntryBuffers& operator=(const EntryBuffers&) = delete;

 private:
  friend class EntryReader;
  // A kept decoder of `method`, started over for an entry of `size` bytes; or a new one, kept
  // when it can start over and otherwise handed to the caller in `owned`.
  Decoder* decoder(std::uint16_t method, std::uint64_t size, std::unique_ptr<Decoder>& owned);

  std::unique_ptr<std::uint8_t[]> input_;
  std::vector<std::pair<std::uint16_t, std::unique_ptr<Decoder>>> decoders_;
};

class EntryReader {
 public:
  // Refuses encrypted entries and unknown methods; checks the local header.
  static Result<EntryReader> open(Source& source, const Entry& entry, EntryBuffers& buffers);

  // Fills out with the next bytes; 0 at the end, after the CRC-32 has matched.
  Result<std::size_t> read(std::span<std::uint8_t> out);

 private:
  EntryReader(const Entry& entry, std::unique_ptr<CompressedInput> input, Decoder* decoder,
              std::unique_ptr<Decoder> owned_decoder);

  std::uint64_t size_;
  std::uint32_t expected_crc_;
  std::unique_ptr<CompressedInput> input_;
  Decoder* decoder_;  // null for stored entries
  std::unique_ptr<Decoder> owned_decoder_;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool checked_ = false;
};

}  // namespace ostrel::zip
