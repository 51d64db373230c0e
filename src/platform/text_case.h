#pragma once
// Unicode case mapping of UTF-8 text.

#include <string>
#include <string_view>

namespace ostrel::platform {

// The full Unicode lower-case mapping of a valid UTF-8 text, independent of the user's locale.
std::string lowercase_text(std::string_view utf8);

}  // namespace ostrel::platform
