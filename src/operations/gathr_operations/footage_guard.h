#pragma once
// What a collection may empty. The footage folder is removed whole before the footage is
// copied, so a wrong path from a panel (or from any local program that talks to the service)
// must not take the user's own files with it.

#include <filesystem>

namespace ostrel::operations {

// False for a file-system root, the user's home folder or a folder above it, and a folder that
// holds the destination folder (or is it), each after links and ".." are resolved. Also false
// when either path cannot be resolved.
bool may_empty_footage_folder(const std::filesystem::path& footage,
                              const std::filesystem::path& dest);

}  // namespace ostrel::operations
