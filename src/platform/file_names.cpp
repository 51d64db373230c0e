/*
 * Checks a name as text alone and returns the sentence for the first fault met: empty, a forbidden
 * character, a bad last character, then a device name. Letters are folded as ASCII without any
 * locale, so the bytes of other UTF-8 characters stay as they are.
 */
#include "platform/file_names.h"

#include <array>

namespace ostrel::platform {
namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `upper` must already be in capitals, since only `text` is folded.
bool equals_upper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_upper(text[i]) != upper[i]) return false;
  }
  return true;
}

// Windows reads ¹, ² and ³ (Latin-1 superscripts) as digits in COM and LPT names.
bool is_port_digit(std::string_view digit) {
  // Each is two bytes in UTF-8, so the digit is passed as text and not as one char.
  constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  for (const auto s : kSuperscripts) {
    if (digit == s) return true;
  }
  return false;
}

bool is_device_name(std::string_view base) {
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_upper(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view kind = base.substr(0, 3);
  // The whole rest must be one digit: "COM1" matches, while "COM10" leaves "10" and does not.
  return (equals_upper(kind, "COM") || equals_upper(kind, "LPT")) && is_port_digit(base.substr(3));
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

std::optional<std::string> windows_name_fault(std::string_view name) {
  if (name.empty()) return std::string("an empty name is no file name");
  for (const char ch : name) {
    // Unsigned, or UTF-8 bytes from 0x80 up could be negative and pass for control characters.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos) {
      return quoted(name) + " holds a character that Windows does not allow in names";
    }
  }
  if (name.back() == '.' || name.back() == ' ') {
    return quoted(name) + " ends in a dot or a space, which Windows drops";
  }
  // "nul .txt" gives "nul " and then "nul", a device. Without a dot the whole name is the base.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  if (is_device_name(base)) return quoted(name) + " names a device on Windows";
  return std::nullopt;
}

}  // namespace ostrel::platform
