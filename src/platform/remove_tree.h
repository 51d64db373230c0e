#pragma once
// Removing a file or a folder with everything below it, with the operating system's own error
// codes in the failure text.

#include <filesystem>

#include "base/result.h"

namespace ostrel::platform {

// Removes what is at `path`: a file, or a folder with all it holds. A link is removed, not what it
// points to. Nothing there is no failure.
Result<void> remove_tree(const std::filesystem::path& path);

}  // namespace ostrel::platform
