#pragma once
// The data folder holding prefs.json, duvuv.json and void.json: the parent of the
// per-application data folder, then Ostrel/App. Resolved and created anew at every call, private
// to the user, and cleared of temporary files that interrupted writes left behind.

#include <filesystem>

#include "app/app_handle.h"
#include "base/result.h"

namespace ostrel::app {

Result<std::filesystem::path> data_folder(const AppHandle& app);
// Where the data folder is, without creating it.
Result<std::filesystem::path> data_folder_location(const AppHandle& app);

}  // namespace ostrel::app
