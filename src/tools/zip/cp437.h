#pragma once
// Entry names without the UTF-8 flag are in code page 437.

#include <string>
#include <string_view>

namespace ostrel::zip {

std::string cp437_to_utf8(std::string_view bytes);

}  // namespace ostrel::zip
