#pragma once
// Package unpacking and folder copy for the installation pipeline. Each call is synchronous,
// keeps no state, and reports its first failure as the text shown to the user.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace ostrel::tools {

// Unpacks every entry of the ZIP file at `archive` into `destination`, which exists.
// Entries whose names would leave the destination are refused before anything of them is written.
// A package of many entries is unpacked by a few threads. What was written before a failure
// stays, and entries after the failing one may be written too: for all or nothing, unpack into a
// staging folder (replace_folder).
Result<void> extract_zip(const std::filesystem::path& archive,
                         const std::filesystem::path& destination);

// Unpacks `archive` in place of `target`: into a staging folder beside it, which takes the
// target's place only once every entry is written and checked. On failure the target is as it
// was and nothing of the unpack remains.
Result<void> unpack_in_place_of(const std::filesystem::path& archive,
                                const std::filesystem::path& target);

// The first top-level entry of `folder` whose extension is exactly "plugin". A listing that fails,
// at its start or part-way, gives the system's text.
Result<std::filesystem::path> find_plugin_bundle(const std::filesystem::path& folder);

// Copies the tree under `source` into `destination` (created if missing), replacing files of
// the same name and keeping files only the destination has.
Result<void> copy_folder(const std::filesystem::path& source,
                         const std::filesystem::path& destination);

}  // namespace ostrel::tools
