/*
 * Hashes a recipe to 64 bits and writes them as 16 hex digits, leading zeros included, so the key
 * has a fixed length and fits a folder name.
 */
#include "support/recorded_runs.h"

#include <cstdint>

namespace ostrel::test {

std::string recipe_key(const std::string& recipe) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : recipe) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, so platforms
    // agree on the key.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out += digits[(h >> shift) & 15];
  return out;
}

}  // namespace ostrel::test
