/*
 * Makes and inspects links through std::filesystem; a link that cannot be made throws instead of
 * giving false.
 */
#include "support/links.h"

namespace ostrel::test {

namespace fs = std::filesystem;

bool folder_link(const fs::path& target, const fs::path& link) {
  fs::create_directory_symlink(target, link);
  return true;
}

bool file_link(const fs::path& target, const fs::path& link) {
  fs::create_symlink(target, link);
  return true;
}

bool is_link(const fs::path& path) { return fs::is_symlink(path); }

// symlink_status does not follow the link, so a dangling one still counts.
bool entry_exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

}  // namespace ostrel::test
