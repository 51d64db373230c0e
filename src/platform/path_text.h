#pragma once
// Native paths to UTF-8 text and back. Native paths are bytes on POSIX and UTF-16 on Windows;
// either may hold sequences that are not valid Unicode.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// The path of a UTF-8 text.
std::filesystem::path path_from_text(std::string_view utf8);

// The text of a path; every sequence that is not valid Unicode becomes U+FFFD.
std::string path_text_lossy(const std::filesystem::path& p);

// The text of a path, or none when it is not valid Unicode.
std::optional<std::string> path_text_exact(const std::filesystem::path& p);

// Whether the text is one plain name inside a folder on every platform: not empty, not "." or
// "..", and without a separator of either kind, a drive or stream colon, or a NUL (where the
// system would end the path).
bool is_plain_name(std::string_view text);

}  // namespace ostrel::platform
