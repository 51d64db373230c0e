#include "platform/path_text.h"

#include <cstddef>

namespace ostrel::platform {
namespace {

// Length of the valid UTF-8 sequence at s[i], or the length of its longest valid beginning
// (at least 1) as a negative number, so that each broken piece becomes one U+FFFD.
long sequence_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) return -k;
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::string path_text_lossy(const std::filesystem::path& p) {
  const std::string_view s = p.native();
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const long n = sequence_at(s, i);
    if (n > 0) {
      out.append(s.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::optional<std::string> path_text_exact(const std::filesystem::path& p) {
  const std::string_view s = p.native();
  for (std::size_t i = 0; i < s.size();) {
    const long n = sequence_at(s, i);
    if (n < 0) return std::nullopt;
    i += static_cast<std::size_t>(n);
  }
  return std::string(s);
}

}  // namespace ostrel::platform
