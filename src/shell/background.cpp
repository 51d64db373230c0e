/*
 * Chooses a window's first colour and converts colours between three bytes and hex text, as
 * functions that keep no state.
 */
#include "shell/background.h"

namespace ostrel::shell {
namespace {

// A bad character gives -1, outside the 0..15 of real digits, so a caller need only test the sign.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Colour> window_background(const WindowSpec& spec, bool system_dark) {
  if (spec.background) return spec.background;
  if (spec.scheme_backgrounds) {
    return system_dark ? spec.scheme_backgrounds->dark : spec.scheme_backgrounds->light;
  }
  return std::nullopt;
}

std::optional<Colour> parse_colour(std::string_view text) {
  // The exact length keeps the fixed indexes below in range: the last pair reads text[5] and
  // text[6].
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hex_digit(text[1 + 2 * i]);
    const int low = hex_digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    // The pair "1a" gives 1 * 16 + 10 = 26; "ff" gives 255, the most a byte holds.
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Colour{channels[0], channels[1], channels[2]};
}

std::string colour_text(Colour colour) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string text = "#";
  for (std::uint8_t channel : {colour.r, colour.g, colour.b}) {
    text += kDigits[channel >> 4];
    text += kDigits[channel & 0xf];
  }
  return text;
}

bool is_dark(Colour colour) {
  // Relative luminance with the usual weights, on 0..255.
  return 0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b < 128;
}

}  // namespace ostrel::shell
