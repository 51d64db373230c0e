/*
 * Lists a folder's direct entries and marks the folders among them. Links are not followed, so a
 * link to a folder is not marked, and any error discards the entries gathered so far.
 */
#include "platform/folder_listing.h"

#include "platform/os_error.h"

namespace ostrel::platform {

namespace fs = std::filesystem;

Result<std::vector<FolderEntry>> list_folder(const fs::path& folder) {
  std::vector<FolderEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    if (ec) break;
    entries.push_back({it->path(), fs::is_directory(status)});
  }
  if (ec) return Err(os_error_text(ec));
  return entries;
}

}  // namespace ostrel::platform
