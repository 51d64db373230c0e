#pragma once
// The central directory of a ZIP archive (ZIP64 included; one disk only).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "tools/zip/source.h"

namespace ostrel::zip {

struct Entry {
  std::string name;  // UTF-8, decoded from CP437 unless flag bit 11 is set
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header_offset = 0;

  // Traditional encryption sets bit 0; AES also marks the method as 99.
  bool encrypted() const { return (flags & 0x0001) != 0 || method == 99; }
  bool is_folder() const { return !name.empty() && name.back() == '/'; }
};

// Reader texts shared by the whole reader.
inline constexpr const char* kIoError = "i/o error";
inline constexpr const char* kInvalidPrefix = "invalid Zip archive: ";
inline constexpr const char* kUnsupportedPrefix = "unsupported Zip archive: ";

// The entries in central-directory order, or the reader's error text.
Result<std::vector<Entry>> read_directory(Source& source);

}  // namespace ostrel::zip
