/*
 * Reads files as raw bytes, turns bytes into text and decodes base64, so that tests can compare
 * contents exactly; the helpers are inline because several test programs' sources may include
 * them.
 */
#pragma once
// Small helpers shared by the configuration tests.

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::test {

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string bytes_text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Standard padded base64, decoded; padding bytes are dropped.
inline std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  // A negative count means malformed input and gives an empty text. Otherwise the count includes a
  // zero byte for each "=": "YQ==" gives n = 3, and cutting two leaves "a".
  if (n < 0) return {};
  out.resize(static_cast<std::size_t>(n));
  if (text.ends_with("==")) {
    out.resize(out.size() - 2);
  } else if (text.ends_with("=")) {
    out.resize(out.size() - 1);
  }
  return out;
}

}  // namespace ostrel::test
