/*
 * Assembles integers from bytes independently of the host's byte order and of alignment, leaving
 * every bounds check to the caller.
 */
#pragma once
// Little-endian field access for ZIP records, and whole words for the decoders' bit readers.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace ostrel::zip {

// Needs at + 2 <= b.size(); le32 and le64 likewise need 4 and 8 bytes from `at`.
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  // Widening before the shift matters for the top byte: 0x80 << 24 does not fit a signed int.
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) |
         (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

// Reads exactly eight bytes, so callers near the end of their input need another path.
inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

inline void store_le64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
  }
}

// The first byte lands in the top eight bits, which suits readers that take codes from the top.
inline std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
    v = __builtin_bswap64(v);
  } else {
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  }
  return v;
}

}  // namespace ostrel::zip
