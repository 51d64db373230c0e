#pragma once
// Folder creation and file removal with the operating system's own error codes (the standard
// library reports some failures on Windows as C runtime codes, which would give wrong texts).

#include <filesystem>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

// Creates the folder and any missing parents; an existing folder is fine.
Result<void> create_folders(const std::filesystem::path& path);

// Removes one file (not a folder).
Result<void> remove_file(const std::filesystem::path& path);

// Removes a folder with all its content. Links inside are removed, never followed; a link given
// as `path` is removed itself. Anything else that is not a folder is an error. What was removed
// before a failure stays removed.
Result<void> remove_tree(const std::filesystem::path& path);

struct FolderEntry {
  std::filesystem::path path;
  // A link to a folder is no folder here: links are never followed.
  bool is_folder = false;
};

// What a folder holds, "." and ".." left out, in the order the system gives.
Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& path);

}  // namespace ostrel::platform
