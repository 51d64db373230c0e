#pragma once
// What a collection may empty. The footage folder is removed whole before the footage is
// copied, so a wrong path from a panel (or from any local program that talks to the service)
// must not take the user's own files with it.

#include <filesystem>

namespace ostrel::operations {

// False when emptying `footage` could reach the user's files or the collection, decided before
// anything is removed: for a volume, mount or share root; when the home folder, a folder above
// it or the destination folder is the footage folder or lies anywhere inside it. Each is judged
// by file identity as well as by the resolved path, so no other name of the same folder (a link,
// a bind mount, another drive letter) passes; a footage folder not made yet by what its name will
// be. Under Wine also by the Unix paths, and a folder holding Wine's prefix (drive C: and the
// profiles on it) is refused. Also false when a path cannot be resolved or a folder inside cannot
// be looked into.
bool may_empty_footage_folder(const std::filesystem::path& footage,
                              const std::filesystem::path& dest);

}  // namespace ostrel::operations
