/*
 * Tries one folder link in a temporary folder and keeps the answer for the life of the process.
 */
#include "support/links.h"

#include "support/temp_dir.h"

namespace ostrel::test {

bool links_supported() {
  static const bool supported = [] {
    TempDir dir;
    return folder_link(dir.path(), dir / "probe");
  }();
  return supported;
}

}  // namespace ostrel::test
