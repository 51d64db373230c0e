#pragma once
// Where a path really leads: absolute, with links and ".." resolved as the system resolves them
// (on POSIX ".." after a link goes up from the link's target; on Windows ".." is taken from the
// text first). The part that does not exist yet is appended as written, normalised.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace ostrel::platform {

// The error is the OS error text of a part that exists but cannot be resolved.
Result<std::filesystem::path> real_path(const std::filesystem::path& path);

}  // namespace ostrel::platform
