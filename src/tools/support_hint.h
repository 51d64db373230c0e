#pragma once
// The decoration of installation and uninstallation errors before the user sees them.

#include <string>
#include <string_view>

namespace ostrel::tools {

// `text` without trailing white space (any Unicode white space, line breaks included), a "." unless
// it then ends in ".", "!" or "?", and " If this keeps happening, please contact support.".
std::string with_support_hint(std::string_view text);

}  // namespace ostrel::tools
