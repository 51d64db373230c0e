#pragma once
// The entries of one folder, with the operating system's own error codes (the standard library
// reports a failed listing on Windows with a C runtime code, which would give a wrong text).

#include <filesystem>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

struct FolderEntry {
  std::filesystem::path path;
  // A folder itself; a link to one is not.
  bool is_folder = false;
};

// Every entry but "." and "..", in the system's order. The error is the OS error text when the
// folder cannot be listed or the listing breaks off.
Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

}  // namespace ostrel::platform
