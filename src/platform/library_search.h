#pragma once
// Where the program looks for the system libraries it loads by name.

#include "base/result.h"

namespace ostrel::platform {

// Confines the search for libraries loaded by name to the system folder, for this process and
// everything it loads afterwards: a library placed beside the executable or in the current folder
// is never picked up. Called first in main, before anything loads a library. Nothing to do on
// POSIX, whose loader never looks beside the executable.
Result<void> load_libraries_from_system_folder_only();

}  // namespace ostrel::platform
