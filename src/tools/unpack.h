#pragma once
// Package unpacking and folder copy for the installation pipeline. Each call is synchronous,
// keeps no state, and reports its first failure as the text shown to the user.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace ostrel::tools {

// Unpacks every entry of the ZIP file at `archive` into `destination`, which exists.
// Entries whose names would leave the destination are refused before anything of them is written.
Result<void> extract_zip(const std::filesystem::path& archive,
                         const std::filesystem::path& destination);

// The first top-level entry of `folder` whose extension is exactly "plugin".
Result<std::filesystem::path> find_plugin_bundle(const std::filesystem::path& folder);

// Copies the tree under `source` into `destination` (created if missing), replacing files of
// the same name and keeping files only the destination has.
Result<void> copy_folder(const std::filesystem::path& source,
                         const std::filesystem::path& destination);

}  // namespace ostrel::tools
