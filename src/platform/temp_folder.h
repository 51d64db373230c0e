#pragma once
// The user's temporary folder as the operating system reports it. Nothing is checked or created.

#include <filesystem>

#include "base/result.h"

namespace ostrel::platform {

// POSIX: TMPDIR when set and not empty, otherwise /tmp. Windows: GetTempPath2W, or GetTempPathW
// where that is missing. Fails only when the system call does, with its OS error text.
Result<std::filesystem::path> temp_folder();

}  // namespace ostrel::platform
