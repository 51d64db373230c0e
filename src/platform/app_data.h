#pragma once
// The per-application data folder: the user's roaming application-data folder joined with the
// application identifier (Windows: %APPDATA%\<identifier>; elsewhere $XDG_DATA_HOME or
// ~/.local/share, then <identifier>). Only named here, never created.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrel::platform {

Result<std::filesystem::path> app_data_folder(std::string_view identifier);

// The same for what stays on this machine (caches, the web view's storage): the local
// application-data folder on Windows (%LOCALAPPDATA%\<identifier>), the folder above elsewhere.
Result<std::filesystem::path> local_app_data_folder(std::string_view identifier);

}  // namespace ostrel::platform
