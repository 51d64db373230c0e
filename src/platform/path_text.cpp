#include "platform/path_text.h"

namespace ostrel::platform {

std::filesystem::path path_from_text(std::string_view utf8) {
  // The char8_t form is read as UTF-8 on every platform (the char form would use the ANSI code
  // page on Windows).
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool is_plain_name(std::string_view text) {
  return !text.empty() && text != "." && text != ".." &&
         text.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

}  // namespace ostrel::platform
