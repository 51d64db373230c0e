#include "operations/gathr_operations/footage_guard.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/entry_kind.h"
#include "platform/file_identity.h"
#include "platform/folder_entries.h"
#include "platform/home_folder.h"
#include "platform/path_text.h"
#include "platform/real_path.h"
#include "platform/text_case.h"
#include "platform/wine_host.h"

namespace ostrel::operations {
namespace fs = std::filesystem;
using platform::FileIdentity;

namespace {

std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& c : p) {
    if (!c.empty()) out.push_back(c);  // a trailing separator gives an empty one
  }
  return out;
}

// Both resolved: `outer` is `inner` or one of the folders above it.
bool holds(const fs::path& outer, const fs::path& inner) {
  const auto o = components(outer);
  const auto i = components(inner);
  if (o.size() > i.size()) return false;
  for (std::size_t k = 0; k < o.size(); ++k) {
    if (o[k] != i[k]) return false;
  }
  return true;
}

// The resolved path and each folder above it, up to the root.
std::vector<fs::path> with_ancestors(fs::path p) {
  std::vector<fs::path> out;
  while (!p.empty() && out.size() < 4096) {
    out.push_back(p);
    fs::path up = p.parent_path();
    if (up == p) break;
    p = std::move(up);
  }
  return out;
}

// A resolved path as the folder of it that exists and the names still to be made below that one.
struct Planned {
  fs::path folder;
  FileIdentity id;
  std::vector<fs::path> rest;
};

// None when a part of the path cannot be looked at, or nothing of it exists.
std::optional<Planned> planned(const fs::path& real) {
  std::vector<fs::path> rest;
  for (const auto& p : with_ancestors(real)) {
    auto id = platform::file_identity(p);
    if (!id) return std::nullopt;
    if (*id) {
      std::reverse(rest.begin(), rest.end());
      return Planned{p, **id, std::move(rest)};
    }
    rest.push_back(p.filename());
  }
  return std::nullopt;
}

// Names of entries still to be made, compared without letter case: Windows, and FAT or casefolded
// folders on Linux, take either case for the same entry, and a false match only refuses.
bool same_name(const fs::path& a, const fs::path& b) {
  return platform::lowercase_text(platform::path_text_lossy(a)) ==
         platform::lowercase_text(platform::path_text_lossy(b));
}

bool starts_with_names(const std::vector<fs::path>& names, const std::vector<fs::path>& head) {
  if (head.size() > names.size()) return false;
  return std::equal(head.begin(), head.end(), names.begin(), same_name);
}

// A footage folder not made yet holds the destination when both are to be made below the same
// folder (by whatever name each reaches it) and the destination's names go on from the footage
// folder's.
std::optional<bool> will_hold(const fs::path& real_footage, const fs::path& real_dest) {
  const auto footage = planned(real_footage);
  const auto dest = planned(real_dest);
  if (!footage || !dest) return std::nullopt;
  return footage->id == dest->id && starts_with_names(dest->rest, footage->rest);
}

// The Unix path Wine gives a resolved path, the part not made yet appended.
std::optional<std::vector<std::string>> unix_components(const fs::path& real) {
  const auto at = planned(real);
  if (!at) return std::nullopt;
  auto unix = platform::wine_unix_path(at->folder);
  if (!unix) return std::nullopt;
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= unix->size()) {
    std::size_t to = unix->find('/', from);
    if (to == std::string::npos) to = unix->size();
    if (to > from) out.push_back(unix->substr(from, to - from));
    from = to + 1;
  }
  for (const auto& name : at->rest) out.push_back(platform::path_text_lossy(name));
  return out;
}

// Under Wine, whether the Unix path of `outer` is that of `inner` or one above it. Both are
// resolved, so each is named through the deepest drive that holds it; Wine names a drive's files
// through the prefix's link for that drive, which only a name through the same link matches, and
// the prefix's identity covers the rest. Letter case is ignored: a false match only refuses.
bool unix_holds(const fs::path& outer, const fs::path& inner) {
  const auto o = unix_components(outer);
  const auto i = unix_components(inner);
  if (!o || !i || o->size() > i->size()) return false;
  return std::equal(o->begin(), o->end(), i->begin(), [](const auto& a, const auto& b) {
    return platform::lowercase_text(a) == platform::lowercase_text(b);
  });
}

// The folders emptying must not reach, by identity: the home folder and every folder above it,
// and the destination, or while it does not exist yet the deepest folder of its path that does
// (it is made below that one). Under Wine also its prefix and the folder holding it: no listing
// shows the prefix, so the walk meets that folder instead. None when the destination's path
// cannot be looked at.
std::optional<std::vector<FileIdentity>> protected_folders(const fs::path& real_home,
                                                           const fs::path& real_dest,
                                                           const fs::path& real_prefix) {
  std::vector<FileIdentity> out;
  if (!real_home.empty()) {
    // A folder above home that cannot be looked at still holds home, which the walk finds.
    for (const auto& p : with_ancestors(real_home)) {
      if (auto id = platform::file_identity(p); id && *id) out.push_back(**id);
    }
  }
  const auto dest = planned(real_dest);
  if (!dest) return std::nullopt;
  out.push_back(dest->id);
  if (!real_prefix.empty()) {
    for (const auto& p : {real_prefix, real_prefix.parent_path()}) {
      if (auto id = platform::file_identity(p); id && *id) out.push_back(**id);
    }
  }
  return out;
}

// Walks the folders under `root` as a removal would, never through a link, and tells whether one
// of them is in `wanted`. None when a folder cannot be listed or looked at: the walk cannot vouch
// for what it did not see.
std::optional<bool> tree_holds(const fs::path& root, const FileIdentity& root_id,
                               const std::vector<FileIdentity>& wanted) {
  std::vector<fs::path> pending{root};
  std::set<FileIdentity> seen{root_id};  // a bind mount can show a folder inside itself
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    auto entries = platform::folder_entries(folder, platform::ListingFailure::Stop);
    if (!entries) return std::nullopt;
    for (const auto& entry : *entries) {
      using Type = platform::FolderEntry::Type;
      if (entry.type == Type::File || entry.type == Type::Other) continue;
      fs::path p = folder / entry.name;
      auto id = platform::folder_identity(p);
      if (!id) return std::nullopt;
      if (!*id) continue;  // a link, or not a folder
      if (std::find(wanted.begin(), wanted.end(), **id) != wanted.end()) return true;
      if (seen.insert(**id).second) pending.push_back(std::move(p));
    }
  }
  return false;
}

}  // namespace

bool may_empty_footage_folder(const fs::path& footage, const fs::path& dest) {
  // A NUL would end the path early for the system but not for the comparison.
  for (const auto* p : {&footage, &dest}) {
    if (p->native().find(fs::path::value_type(0)) != fs::path::string_type::npos) return false;
  }
  // By the resolved paths first: that also covers what does not exist yet.
  const auto real = platform::real_path(footage);
  if (!real || !real->has_relative_path()) return false;
  const auto real_dest = platform::real_path(dest);
  if (!real_dest || holds(*real, *real_dest)) return false;
  fs::path real_home;
  if (const auto home = platform::home_folder(); !home.empty()) {
    auto resolved = platform::real_path(home);
    if (!resolved || holds(*real, *resolved)) return false;
    real_home = std::move(*resolved);
  }

  // Under Wine also by the Unix paths, the prefix's among them: it holds drive C: and the
  // profiles on it.
  fs::path real_prefix;
  if (platform::under_wine()) {
    const auto prefix = platform::wine_prefix_folder();
    if (!prefix) return false;
    auto resolved = platform::real_path(*prefix);
    if (!resolved) return false;
    real_prefix = std::move(*resolved);
    for (const fs::path* p :
         std::initializer_list<const fs::path*>{&real_home, &*real_dest, &real_prefix}) {
      if (!p->empty() && unix_holds(*real, *p)) return false;
    }
  }

  // Then by identity, which no other name for the same folder gets past.
  const auto self = platform::file_identity(footage);
  if (!self) return false;
  // Nothing there: the removal takes at most a link. The destination may still be made inside
  // it first, under another name of a folder above both.
  if (!*self) {
    const auto inside = will_hold(*real, *real_dest);
    return inside && !*inside;
  }
  const auto kind = platform::target_kind(footage);
  if (!kind) return false;
  // No folder: the removal takes at most a link or fails.
  if (*kind != platform::EntryKind::Folder) return true;
  const auto root = platform::is_volume_root(footage);
  if (!root || *root) return false;
  const auto kept = protected_folders(real_home, *real_dest, real_prefix);
  if (!kept) return false;
  if (std::find(kept->begin(), kept->end(), **self) != kept->end()) return false;
  const auto inside = tree_holds(footage, **self, *kept);
  return inside && !*inside;
}

}  // namespace ostrel::operations
