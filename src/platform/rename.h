#pragma once
// Renaming a file, folder or link within one folder or volume, never over something that exists.

#include <filesystem>

#include "base/result.h"

namespace ostrel::platform {

// Gives `from` the name `to`. Fails, with the operating system's text, when `to` exists; a link
// is renamed itself, never followed.
Result<void> rename_new(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ostrel::platform
