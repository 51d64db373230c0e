#pragma once
// A folder's entries as the system lists them, going on past entries it fails to deliver, or
// stopping at the first.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

struct FolderEntry {
  // Unknown: a link, or a listing that does not tell; ask the file system.
  enum class Type { File, Folder, Other, Unknown };
  std::filesystem::path name;
  Type type = Type::Unknown;
};

enum class ListingFailure { Skip, Stop };

// The entries of `folder` without "." and "..", in the order the system lists them. When the
// system fails to deliver an entry, it is asked for the next one: that entry is skipped, and only
// a listing that keeps failing ends early, with what it gave so far. With ListingFailure::Stop a
// failed entry is an error instead. The error is the OS error text of the folder that cannot be
// opened for listing, or of the failed entry.
Result<std::vector<FolderEntry>> folder_entries(const std::filesystem::path& folder,
                                                ListingFailure on_failure = ListingFailure::Skip);

}  // namespace ostrel::platform
