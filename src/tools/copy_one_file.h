#pragma once
// Copies one file with the operating system's own copy, keeping permissions and times, and
// replacing an existing file of that name. Kept apart so it can move into the platform layer.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace ostrel::tools {

Result<void> copy_one_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ostrel::tools
