#pragma once
// Folder creation and file removal with the operating system's own error codes (the standard
// library reports some failures on Windows as C runtime codes, which would give wrong texts).

#include <filesystem>

#include "base/result.h"

namespace ostrel::platform {

// Creates the folder and any missing parents; an existing folder is fine.
Result<void> create_folders(const std::filesystem::path& path);

// The same for a folder that only its user may enter: on POSIX every folder it makes is 0700
// whatever the umask, and an existing folder that others could enter is narrowed to 0700. On
// Windows the profile's own access rules already keep other users out.
Result<void> create_private_folders(const std::filesystem::path& path);

// Removes one file (not a folder).
Result<void> remove_file(const std::filesystem::path& path);

// Removes a folder with all its content. Links inside are removed, never followed; a link given
// as `path` is removed itself, also when the path ends in separators. Anything else that is not a
// folder is an error. What was removed before a failure stays removed.
Result<void> remove_tree(const std::filesystem::path& path);

}  // namespace ostrel::platform
