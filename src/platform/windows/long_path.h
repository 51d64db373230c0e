#pragma once
// Paths for the Win32 file calls at any length. From MAX_PATH - 12 characters on (CreateDirectoryW
// stops there, the others at MAX_PATH) a path reaches those calls only in the "\\?\" form, unless
// the system was told to lift the limit. That form is taken literally, so the path is made
// absolute and normalised first, as the system would have done with the short form.

#include <filesystem>
#include <string>

namespace ostrel::platform {

// The text to hand a Win32 file call for `path`: the path as given while it is short, else its
// full path with the "\\?\" (or "\\?\UNC\") prefix. A path that has a prefix already stays as it
// is.
std::wstring long_path(const std::filesystem::path& path);

}  // namespace ostrel::platform
