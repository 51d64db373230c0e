#pragma once
// The user's one preference, launch_in_background, in prefs.json of the data folder. Never held
// in memory: every use reads the file again.

#include "app/app_handle.h"

namespace ostrel::app {

// False whenever the data folder, the file or its content is not usable.
bool load_launch_in_background(const AppHandle& app);
// Replaces prefs.json with the compact record; failures are ignored.
void save_launch_in_background(const AppHandle& app, bool value);

}  // namespace ostrel::app
