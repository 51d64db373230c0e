#pragma once
// What stands at a path, asked of the file system with the system's own calls (MinGW's
// std::filesystem follows links where it should not, and knows no long paths on Windows).

#include <filesystem>

#include "base/result.h"

namespace ostrel::platform {

enum class EntryKind { None, File, Folder, Link, Other };

// What `path` itself is. A link is a link, never followed, also when it leads nowhere; on Windows
// every reparse point (symbolic link, junction, mount point) counts as one. None when nothing is
// there. The error is the OS error text when the system cannot tell (a parent that cannot be
// entered, for example).
Result<EntryKind> entry_kind(const std::filesystem::path& path);

// What `path` leads to, links followed: File, Folder, Other, or None when nothing is there or a
// link leads nowhere.
Result<EntryKind> target_kind(const std::filesystem::path& path);

}  // namespace ostrel::platform
