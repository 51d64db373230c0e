#pragma once
// Whole-file reads and atomic replacement. Readers never see a half-written file: the new content
// goes to a temporary file in the target's folder, which is then renamed over the target. On
// Windows both sides open files with full sharing so a reader never blocks the rename.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrel::platform {

// The file's bytes, or the OS error text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Who may read the replaced file on POSIX: its owner only whatever the umask (per-user state),
// or whom the umask allows, as for any new file the user makes (documents such as reports).
enum class FileAccess { OwnerOnly, AsUmask };

// Replaces (or creates) `path` with `content`. On failure the target keeps its old content and the
// temporary file is gone; the error is the OS error text. A link at `path` is replaced itself,
// never written through. Windows has no umask: there the file takes its folder's access rules.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content,
                          FileAccess access = FileAccess::OwnerOnly);

// Removes the temporary files that writers killed halfway through left in `folder`. Only files
// of the temporaries' own name form that have not been written to for some minutes go, so a
// write in progress is never disturbed. Errors are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace ostrel::platform
