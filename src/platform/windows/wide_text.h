#pragma once
// UTF-8 and the UTF-16 of Win32 calls. For the Windows code of the platform layer and of the
// back ends beside it; nothing above them sees wide text.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// UTF-16 of a UTF-8 text; invalid sequences become U+FFFD.
std::wstring wide_text(std::string_view utf8);

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8_text(std::wstring_view wide);

// UTF-8 of a UTF-16 text, or nothing when it holds an unpaired surrogate.
std::optional<std::string> utf8_text_exact(std::wstring_view wide);

}  // namespace ostrel::platform
