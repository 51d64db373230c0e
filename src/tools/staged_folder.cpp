#include "tools/staged_folder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_kind.h"
#include "platform/entry_owner.h"
#include "platform/file_ops.h"
#include "platform/folder_entries.h"
#include "platform/rename.h"

namespace ostrel::tools {

namespace fs = std::filesystem;

namespace {

using platform::EntryKind;

// The states of a replacement's or removal's folders, as the last part of their names. A folder
// is renamed from staging to ready only once it is filled completely, so a kill never passes off a
// half filled folder as the new target. A removed one never comes back.
constexpr std::string_view kStaging = ".staging";
constexpr std::string_view kReady = ".ready";
constexpr std::string_view kReplaced = ".replaced";
constexpr std::string_view kRemoved = ".removed";
constexpr std::string_view kStates[] = {kStaging, kReady, kReplaced, kRemoved};
constexpr std::size_t kRandomDigits = 16;

std::string random_hex() {
  std::random_device device;
  std::uint64_t v = (std::uint64_t{device()} << 32) | device();
  std::string out(kRandomDigits, '0');
  for (auto it = out.rbegin(); it != out.rend(); ++it, v >>= 4) *it = "0123456789abcdef"[v & 15];
  return out;
}

// ".<target name>.<id>" and the state, in the target's folder.
fs::path sibling(const fs::path& target, const std::string& id, std::string_view state) {
  fs::path name(".");
  name += target.filename();
  name += "." + id + std::string(state);
  return target.parent_path() / name;
}

// The state of a name that `sibling` gave for this target, or none.
std::optional<std::string_view> state_of(const fs::path::string_type& name,
                                         const fs::path& target) {
  fs::path prefix(".");
  prefix += target.filename();
  prefix += ".";
  const auto& head = prefix.native();
  if (name.size() < head.size() + kRandomDigits || name.compare(0, head.size(), head) != 0) {
    return std::nullopt;
  }
  for (std::size_t i = head.size(); i < head.size() + kRandomDigits; ++i) {
    const auto c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  const auto tail = name.substr(head.size() + kRandomDigits);
  for (const auto state : kStates) {
    if (tail == fs::path(state).native()) return state;
  }
  return std::nullopt;
}

struct Leftover {
  fs::path path;
  std::string_view state;
  EntryKind kind;
};

// Whether an entry of that state could be one of ours. A replacement makes its staging (and so
// its ready) folder itself, so only a real folder is one; what stepped aside (replaced, removed)
// is whatever stood at the target, a link or a file too.
bool could_be_ours(std::string_view state, EntryKind kind) {
  if (state == kStaging || state == kReady) return kind == EntryKind::Folder;
  return kind != EntryKind::None;
}

// The entries beside the target that a replacement or removal of ours left. Anything else under
// such a name (another user's entry, a link or a file named as a ready folder) is not listed, so
// that it is never taken for the target, followed or removed.
std::vector<Leftover> leftovers_of(const fs::path& target) {
  std::vector<Leftover> out;
  auto entries = platform::folder_entries(target.parent_path());
  if (!entries) return out;
  for (const auto& entry : *entries) {
    const auto state = state_of(entry.name.native(), target);
    if (!state) continue;
    const fs::path path = target.parent_path() / entry.name;
    const auto own = platform::is_own_entry(path);
    if (!own || !*own) continue;
    const auto kind = platform::entry_kind(path);
    if (!kind || !could_be_ours(*state, *kind)) continue;
    out.push_back({path, *state, *kind});
  }
  return out;
}

// A folder tree, or a file or link.
Result<void> remove_entry(const fs::path& path) {
  auto kind = platform::entry_kind(path);
  if (!kind) return Err(std::move(kind).error());
  switch (*kind) {
    case EntryKind::None:
      return {};
    case EntryKind::Folder:
    case EntryKind::Link:
      return platform::remove_tree(path);
    default:
      return platform::remove_file(path);
  }
}

// Removes the folder being filled, or the complete one that did not get in; once it has become
// the target, nothing is left under its name.
class StagingGuard {
 public:
  explicit StagingGuard(fs::path path) : path_(std::move(path)) {}
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;
  ~StagingGuard() { (void)remove_entry(path_); }
  void renamed(fs::path to) { path_ = std::move(to); }

 private:
  fs::path path_;
};

Result<void> put_in_place(const fs::path& ready, const fs::path& target, const std::string& id,
                          const std::function<void(ReplaceStep)>& observe) {
  auto kind = platform::entry_kind(target);
  if (!kind) return Err(std::move(kind).error());
  // A link that leads nowhere is something too: it steps aside like any other target.
  if (*kind == EntryKind::None) return platform::rename_new(ready, target);
  // No system renames a folder over a full one: the old one steps aside first, and comes back
  // when the new one cannot go in.
  const fs::path aside = sibling(target, id, kReplaced);
  if (auto moved = platform::rename_new(target, aside); !moved) return moved;
  if (observe) observe(ReplaceStep::MovedAside);
  if (auto moved = platform::rename_new(ready, target); !moved) {
    (void)platform::rename_new(aside, target);
    return moved;
  }
  if (observe) observe(ReplaceStep::MovedIn);
  // The new folder is in: that is the outcome. An old copy that won't go yet (a file of it held
  // open by a running host) is what settle_folder() removes at the next look.
  (void)remove_entry(aside);
  return {};
}

}  // namespace

void settle_folder(const fs::path& target) {
  auto found = leftovers_of(target);
  if (found.empty()) return;
  const auto kind = platform::entry_kind(target);
  if (!kind) return;
  if (*kind == EntryKind::None) {
    // Killed between the two renames of a swap (or before the first install's only one). An old
    // copy beside a removed one is older than that removal: the tool was uninstalled after it.
    // Only a folder takes the target's place: a link would make the tool whatever it leads to.
    const auto folder = [](std::string_view state) {
      return [state](const Leftover& l) { return l.state == state && l.kind == EntryKind::Folder; };
    };
    const auto removed = [](const Leftover& l) { return l.state == kRemoved; };
    auto back = std::find_if(found.begin(), found.end(), folder(kReady));
    if (back == found.end() && std::none_of(found.begin(), found.end(), removed)) {
      back = std::find_if(found.begin(), found.end(), folder(kReplaced));
    }
    if (back != found.end()) {
      // Nothing else goes while no copy is back in place.
      if (!platform::rename_new(back->path, target)) return;
      found.erase(back);
    }
  }
  for (const auto& leftover : found) (void)remove_entry(leftover.path);
}

Result<void> remove_folder(const fs::path& target,
                           const std::function<void(ReplaceStep)>& observe) {
  auto kind = platform::entry_kind(target);
  if (!kind) return Err(std::move(kind).error());
  if (*kind != EntryKind::Folder && *kind != EntryKind::Link) return platform::remove_tree(target);
  const fs::path aside = sibling(target, random_hex(), kRemoved);
  if (auto moved = platform::rename_new(target, aside); !moved) return moved;
  if (observe) observe(ReplaceStep::MovedAside);
  // Gone from its place is the outcome; what won't go yet goes at the next look.
  (void)remove_entry(aside);
  return {};
}

Result<void> replace_folder(const fs::path& target,
                            const std::function<Result<void>(const fs::path&)>& fill,
                            const std::function<void(ReplaceStep)>& observe) {
  if (auto made = platform::create_folders(target.parent_path()); !made) return made;
  settle_folder(target);
  const std::string id = random_hex();
  const fs::path staging = sibling(target, id, kStaging);
  if (auto made = platform::create_folders(staging); !made) return made;
  StagingGuard guard(staging);
  if (auto filled = fill(staging); !filled) return filled;
  const fs::path ready = sibling(target, id, kReady);
  if (auto renamed = platform::rename_new(staging, ready); !renamed) return renamed;
  guard.renamed(ready);
  if (observe) observe(ReplaceStep::Ready);
  return put_in_place(ready, target, id, observe);
}

}  // namespace ostrel::tools
