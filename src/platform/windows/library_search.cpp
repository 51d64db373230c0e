#include "platform/library_search.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ostrel::platform {

Result<void> load_libraries_from_system_folder_only() {
  // The libraries of the program's own folder (WebView2Loader.dll) are loaded by full path.
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  return {};
}

}  // namespace ostrel::platform
