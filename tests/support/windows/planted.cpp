#include "support/planted.h"

#include <stdexcept>

#include "support/links.h"
#include "support/temp_dir.h"

namespace ostrel::test {

// Windows has no other user to switch to here, and its modes are access rules; Wine makes no
// links.
bool plant(const std::vector<Planted>& entries) {
  for (const Planted& e : entries) {
    switch (e.kind) {
      case Planted::Kind::Link:
        (void)file_link(e.content, e.path);
        break;
      case Planted::Kind::Folder:
        std::filesystem::create_directory(e.path);
        break;
      case Planted::Kind::File:
        write_file(e.path, e.content);
        break;
    }
  }
  return false;
}

}  // namespace ostrel::test
