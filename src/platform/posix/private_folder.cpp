#include "platform/private_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_ops.h"
#include "platform/folder_entries.h"
#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"

namespace ostrel::platform {
namespace {

// Another name is tried when a cleaner took the fresh folder away before it was locked.
constexpr int kAttempts = 16;

bool same_entry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor of the folder at `path`, opened without following a link, when it is a real
// folder of this user's that still sits at that name; else -1.
int open_own_folder(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return -1;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd.get(), &opened) != 0 || ::lstat(path.c_str(), &named) != 0 ||
      !same_entry(opened, named) || !S_ISDIR(opened.st_mode) || opened.st_uid != ::geteuid()) {
    return -1;
  }
  return fd.release();
}

}  // namespace

Result<PrivateFolder> PrivateFolder::create(const std::filesystem::path& parent,
                                            std::string_view prefix) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = (parent / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp makes a new folder, never one that exists, and never through a link.
    if (::mkdtemp(name.data()) == nullptr) return Err(os_error_text(errno));
    // mkdtemp asks for 0700; a umask may have taken some of the owner's bits away.
    (void)::chmod(name.c_str(), 0700);
    UniqueFd fd(open_own_folder(name));
    if (!fd.ok()) continue;
    // Held until the folder goes: a cleaner leaves a locked folder alone, and one that a
    // cleaner holds is not ours to fill.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // A cleaner may have removed the fresh folder between its making and the lock.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0 || ::lstat(name.c_str(), &named) != 0 ||
        !same_entry(held, named)) {
      continue;
    }
    return PrivateFolder(std::filesystem::path(name), fd.release());
  }
  return Err(os_error_text(EEXIST));
}

void PrivateFolder::release() {
  // Removed while still locked, so that no cleaner works on it at the same time.
  if (!path_.empty()) (void)remove_tree(path_);
  if (lock_ >= 0) ::close(static_cast<int>(lock_));
  lock_ = -1;
  path_.clear();
}

void PrivateFolder::keep() {
  if (lock_ >= 0) ::close(static_cast<int>(lock_));
  lock_ = -1;
  path_.clear();
}

bool remove_abandoned_private_folders(const std::filesystem::path& parent,
                                      std::string_view prefix) {
  auto entries = folder_entries(parent);
  if (!entries) return true;  // no folder, nothing to remove
  bool all_gone = true;
  for (const FolderEntry& entry : *entries) {
    if (!entry.name.native().starts_with(prefix)) continue;
    const std::filesystem::path path = parent / entry.name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    UniqueFd fd(open_own_folder(path));
    if (!fd.ok() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // in use
    if (!remove_tree(path)) all_gone = false;
  }
  return all_gone;
}

}  // namespace ostrel::platform
