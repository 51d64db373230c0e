#include "tools/staged_folder.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/rename.h"

namespace ostrel::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStaging = ".staging";
constexpr std::string_view kReplaced = ".replaced";
constexpr std::size_t kRandomDigits = 16;

std::string random_hex() {
  std::random_device device;
  std::uint64_t v = (std::uint64_t{device()} << 32) | device();
  std::string out(kRandomDigits, '0');
  for (auto it = out.rbegin(); it != out.rend(); ++it, v >>= 4) *it = "0123456789abcdef"[v & 15];
  return out;
}

// ".<target name>.<random>" and the suffix, in the target's folder.
fs::path sibling(const fs::path& target, std::string_view suffix) {
  fs::path name(".");
  name += target.filename();
  name += "." + random_hex() + std::string(suffix);
  return target.parent_path() / name;
}

// A name that `sibling` gave for this target with one of our suffixes.
bool is_ours(const fs::path::string_type& name, const fs::path& target) {
  fs::path prefix(".");
  prefix += target.filename();
  prefix += ".";
  const auto& head = prefix.native();
  if (name.size() < head.size() + kRandomDigits || name.compare(0, head.size(), head) != 0) {
    return false;
  }
  for (std::size_t i = head.size(); i < head.size() + kRandomDigits; ++i) {
    const auto c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const auto tail = name.substr(head.size() + kRandomDigits);
  return tail == fs::path(kStaging).native() || tail == fs::path(kReplaced).native();
}

bool occupied(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A folder tree, or a file or link.
Result<void> remove_entry(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return platform::remove_tree(path);
  return platform::remove_file(path);
}

// What a killed process left of an earlier replacement of this target. Best effort: a leftover
// that cannot go does not stop this replacement.
void remove_leftovers(const fs::path& target) {
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (is_ours(it->path().filename().native(), target)) (void)remove_entry(it->path());
  }
}

Result<void> put_in_place(const fs::path& staging, const fs::path& target) {
  if (!occupied(target)) return platform::rename_new(staging, target);
  // No system renames a folder over a full one: the old one steps aside first, and comes back
  // when the new one cannot go in.
  const fs::path aside = sibling(target, kReplaced);
  if (auto moved = platform::rename_new(target, aside); !moved) return moved;
  if (auto moved = platform::rename_new(staging, target); !moved) {
    (void)platform::rename_new(aside, target);
    return moved;
  }
  return remove_entry(aside);
}

// Removes the staging folder unless it has become the target.
struct StagingGuard {
  const fs::path& staging;
  ~StagingGuard() {
    if (occupied(staging)) (void)platform::remove_tree(staging);
  }
};

}  // namespace

Result<void> replace_folder(const fs::path& target,
                            const std::function<Result<void>(const fs::path&)>& fill) {
  if (auto made = platform::create_folders(target.parent_path()); !made) return made;
  remove_leftovers(target);
  const fs::path staging = sibling(target, kStaging);
  if (auto made = platform::create_folders(staging); !made) return made;
  const StagingGuard guard{staging};
  if (auto filled = fill(staging); !filled) return filled;
  return put_in_place(staging, target);
}

}  // namespace ostrel::tools
