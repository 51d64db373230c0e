#pragma once
// Copying one file with the system's own copy, so large footage moves at disk speed.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace ostrel::platform {

// Copies the regular file `from` to `to`, replacing a file that is already there. The copy gets
// the source's modification time and permission bits. The error is the OS error text.
Result<void, std::string> copy_file(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

}  // namespace ostrel::platform
