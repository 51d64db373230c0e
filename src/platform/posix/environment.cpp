/*
 * Reads an environment variable and tells valid UTF-8 from other bytes. The value is walked one
 * sequence at a time, and the first bad one turns the whole value into a quoted, escaped text that
 * can still be shown. An unset variable gives a default-constructed result, while an empty one
 * counts as present.
 */
#include "platform/environment.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostrel::platform {

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 2, min = 0x80, cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, min = 0x800, cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, cp = b & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode. The bytes C0 80 decode to 0,
  // which is below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string quoted_with_escapes(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = utf8_sequence(s, i);
    char hex[8];
    if (n == 0) {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
      // Only one byte is skipped, so valid text right after it is kept: 61 FF 62 becomes a\xFFb
      // between the quotes.
      ++i;
      continue;
    }
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\u{%x}", b);
      out += hex;
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

}  // namespace

EnvironmentValue environment_variable(std::string_view name) {
  const char* raw = std::getenv(std::string(name).c_str());
  if (raw == nullptr) return {};
  const std::string_view value(raw);
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t n = utf8_sequence(value, i);
    if (n == 0) return {EnvironmentValue::State::NotUnicode, quoted_with_escapes(value)};
    i += n;
  }
  return {EnvironmentValue::State::Present, std::string(value)};
}

}  // namespace ostrel::platform
