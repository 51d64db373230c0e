/*
 * Takes the folder for temporary files from TMPDIR, or /tmp when that is unset or empty.
 */
#include "platform/temp_folder.h"

#include <cstdlib>

namespace ostrel::platform {

Result<std::filesystem::path> temp_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && *tmpdir) return std::filesystem::path(tmpdir);
  return std::filesystem::path("/tmp");
}

}  // namespace ostrel::platform
