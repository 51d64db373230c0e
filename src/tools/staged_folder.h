#pragma once
// A folder filled beside its target and put in the target's place only once it is complete, so
// that a failure never leaves the target half replaced or removed.

#include <filesystem>
#include <functional>

#include "base/result.h"

namespace ostrel::tools {

// Replaces whatever is at `target` (a folder tree, a file or a link) with a new folder that `fill`
// fills. `fill` gets an empty staging folder beside the target; only when it succeeds does the
// staging folder take the target's place. On any failure the target is as it was and the staging
// folder is gone. Missing parents of the target are created. Two calls for one target must not
// run at the same time.
Result<void> replace_folder(const std::filesystem::path& target,
                            const std::function<Result<void>(const std::filesystem::path&)>& fill);

}  // namespace ostrel::tools
