#pragma once
// A folder filled beside its target and put in the target's place only once it is complete, so
// that a failure never leaves the target half replaced or removed, and a kill at any point leaves
// what settle_folder() puts right. A removal likewise leaves the target whole or gone.

#include <filesystem>
#include <functional>

#include "base/result.h"

namespace ostrel::tools {

// The points of a replacement between which a kill can stop it.
enum class ReplaceStep {
  Ready,       // the new folder is complete, beside the target, which is still in place
  MovedAside,  // the old target has stepped aside; nothing is at the target
  MovedIn,     // the new folder is in place; the old one still waits beside it for removal
};

// Replaces whatever is at `target` (a folder tree, a file or a link) with a new folder that `fill`
// fills. `fill` gets an empty staging folder beside the target; only when it succeeds does the
// staging folder take the target's place. On any failure the target is as it was and the staging
// folder is gone; once the new folder is in, an old copy that cannot be removed yet stays beside
// it for settle_folder(), and the replacement still succeeds. Missing parents of the target are
// created, and what a killed replacement left is settled first. `observe`, when given, is called
// after each step. Two calls for one target must not run at the same time, nor settle_folder for
// it.
Result<void> replace_folder(const std::filesystem::path& target,
                            const std::function<Result<void>(const std::filesystem::path&)>& fill,
                            const std::function<void(ReplaceStep)>& observe = {});

// Removes the folder tree or link at `target`: it first steps aside under a name settle_folder()
// knows, then goes, so that a kill leaves it whole or gone, never half removed. Nothing else
// beside the target is touched: settling first is the caller's, who knows whether a replacement
// of it runs now. When it cannot step aside (on Windows, a file of it held open) the removal fails
// and the target stays whole; once aside, a copy that cannot be removed yet goes at the next
// settle_folder(), and the removal still succeeds. Anything else at the target (a file, nothing)
// is refused with the error remove_tree gives it. `observe`, when given, is called with
// MovedAside once the target has stepped aside.
Result<void> remove_folder(const std::filesystem::path& target,
                           const std::function<void(ReplaceStep)>& observe = {});

// Puts right what a replacement or removal of `target` that was killed left: when nothing is at
// the target, the new folder takes its place if it was complete, else the old one comes back
// unless a removal came after it; every other folder such a replacement or removal left beside
// the target is removed. Best effort: what cannot be moved or removed stays for the next time,
// and nothing is removed while the target's state is unknown. Only what this user's replacements
// and removals can have left is touched, and only a real folder (no link) takes the target's
// place: another user's entry, and a link or file named as a staging or complete folder, are left
// alone whatever their names, never followed.
void settle_folder(const std::filesystem::path& target);

}  // namespace ostrel::tools
