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

}  // namespace ostrel::platform
