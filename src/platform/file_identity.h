#pragma once
// Telling files and folders apart by what they are rather than by the name that reaches them:
// device and inode on POSIX, volume serial number and file id on Windows. A bind mount, another
// drive letter or a link gives a second name, never a second identity.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"

namespace ostrel::platform {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file_high = 0;  // the upper half of 128-bit file ids (Windows); else zero
  std::uint64_t file_low = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what `path` names, links followed; none when nothing is there (a dangling link
// included). The error is the OS error text.
Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path);

// The identity of `path` itself when it is a folder that is not a link (nor a junction); none for
// anything else, or nothing.
Result<std::optional<FileIdentity>> folder_identity(const std::filesystem::path& path);

// Whether the folder that `path` names (links followed) is the root of a volume: "/" or a mount
// point on POSIX (a bind mount included, where the system tells); a drive, a share
// (\\host\share) or a volume mounted in a folder on Windows.
Result<bool> is_volume_root(const std::filesystem::path& path);

}  // namespace ostrel::platform
