/*
 * Escapes a string byte by byte, so a UTF-8 sequence becomes one escape per byte and a space
 * becomes "%20".
 */
#include "net/url_encode.h"

namespace ostrel::net {

std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // The unsigned copy keeps both indexes within 0 to 15: 0xE9 gives 14 and 9, written "E9".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

}  // namespace ostrel::net
