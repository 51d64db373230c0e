#pragma once
// Whether this start is the user's first. Every start, of this version and of earlier ones, makes
// the data folder, and nothing removes it (neither signing out nor uninstalling), so its absence
// marks a first start without a file of its own.

#include "app/app_handle.h"

namespace ostrel::app {

// True once: when the data folder was not there and this call made it. Must come before anything
// else of the start makes the folder.
bool take_first_start(const AppHandle& app);

}  // namespace ostrel::app
