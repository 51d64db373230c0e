#pragma once
// Whose an entry is, asked of the entry itself: a link is not followed.

#include <filesystem>

#include "base/result.h"

namespace ostrel::platform {

// Whether `path` itself is this user's. On POSIX its owner is the process's effective user. On
// Windows every entry counts as the user's: the places the program works in there are the user's
// profile, which its access rules keep to the user, and the programs folder, which only
// administrators may write. False when nothing is there; the error is the OS error text when the
// system cannot tell.
Result<bool> is_own_entry(const std::filesystem::path& path);

}  // namespace ostrel::platform
