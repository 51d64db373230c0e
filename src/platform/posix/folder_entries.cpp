#include "platform/folder_entries.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

// Failures tolerated over one listing: enough for a flaky share, few enough that a folder that
// fails for good ends the listing at once.
constexpr int kMaxFailures = 8;

FolderEntry::Type type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_REG:
      return FolderEntry::Type::File;
    case DT_DIR:
      return FolderEntry::Type::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
      return FolderEntry::Type::Unknown;
    default:
      return FolderEntry::Type::Other;
  }
}

}  // namespace

Result<std::vector<FolderEntry>> folder_entries(const std::filesystem::path& folder,
                                                ListingFailure on_failure) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return Err(os_error_text(errno));
  std::vector<FolderEntry> out;
  int failures = 0;
  while (true) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0 && on_failure == ListingFailure::Stop) return Err(os_error_text(errno));
      if (errno == 0 || ++failures > kMaxFailures) break;
      continue;
    }
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    out.push_back({std::filesystem::path(name), type_of(e->d_type)});
  }
  return out;
}

}  // namespace ostrel::platform
