/*
 * Does nothing and reports success, so shared callers need no special case here.
 */
#include "platform/library_search.h"

namespace ostrel::platform {

Result<void> load_libraries_from_system_folder_only() { return {}; }

}  // namespace ostrel::platform
