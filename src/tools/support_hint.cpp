#include "tools/support_hint.h"

#include <cstddef>

namespace ostrel::tools {

namespace {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length in bytes of the UTF-8 sequence that ends `text` and its code point. A byte that does not
// end a well-formed sequence counts as one character that is no white space.
std::size_t last_character(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t n = text.size();
  std::size_t start = n - 1;
  while (start > 0 && n - start < 4 && (byte(start) & 0xC0) == 0x80) --start;
  const unsigned char lead = byte(start);
  const std::size_t len = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
  if (len != n - start) {
    code_point = 0xFFFD;
    return 1;
  }
  char32_t c = len == 1 ? lead : lead & (0x7F >> len);
  for (std::size_t i = start + 1; i < n; ++i) c = (c << 6) | (byte(i) & 0x3F);
  code_point = c;
  return len;
}

}  // namespace

std::string with_support_hint(std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t len = last_character(text, c);
    if (!is_white_space(c)) break;
    text.remove_suffix(len);
  }
  std::string out(text);
  if (out.empty() || (out.back() != '.' && out.back() != '!' && out.back() != '?')) out += '.';
  out += " If this keeps happening, please contact support.";
  return out;
}

}  // namespace ostrel::tools
