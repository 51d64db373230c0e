#pragma once
// UTF-8 inside, UTF-16 at the Win32 edge.

#include <string>
#include <string_view>

namespace ostrel::platform {

// Invalid sequences become U+FFFD either way.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace ostrel::platform
