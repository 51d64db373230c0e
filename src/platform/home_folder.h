#pragma once
// The user's home folder: HOME (else the account's entry) on POSIX, the user profile
// (USERPROFILE, else the profile known folder) on Windows. Only named here, never created.

#include <filesystem>

namespace ostrel::platform {

// Empty when it cannot be found.
std::filesystem::path home_folder();

}  // namespace ostrel::platform
