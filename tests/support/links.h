#pragma once
// Symbolic links for fixtures and checks, through the system's own calls: MinGW's std::filesystem
// can neither make nor see them.

#include <filesystem>

namespace ostrel::test {

// Makes `link` point at `target` (a folder, or a file). False when this system makes no links
// (Wine accepts the call and makes nothing); tests then skip what needs them.
[[nodiscard]] bool folder_link(const std::filesystem::path& target,
                               const std::filesystem::path& link);
[[nodiscard]] bool file_link(const std::filesystem::path& target,
                             const std::filesystem::path& link);

// Whether this system makes links (tried once in a temporary folder).
bool links_supported();

// `path` itself is a link (it is not followed).
bool is_link(const std::filesystem::path& path);
// Something, a dangling link included, exists at `path`.
bool entry_exists(const std::filesystem::path& path);

#ifdef _WIN32
// Under Wine, which makes no links itself: a link to an existing `target` made by the Unix side,
// which Wine shows as Windows shows a symbolic link (a reparse point). False elsewhere. Wine 8
// removes a link's target rather than the link, so such a link goes only through
// remove_unix_link, never through a Windows call.
[[nodiscard]] bool unix_link(const std::filesystem::path& target,
                             const std::filesystem::path& link);
void remove_unix_link(const std::filesystem::path& link);
#endif

}  // namespace ostrel::test
