/*
 * Tells what kind of entry a path names. entry_kind uses lstat and reports a link as such, while
 * target_kind uses stat and follows it. Both pass the status to a shared function that reads
 * errno, so no other call may come between.
 */
#include "platform/entry_kind.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

Result<EntryKind> kind_of(int status, const struct stat& st) {
  if (status != 0) {
    // Absence is an answer, not an error; for target_kind that includes a dangling link.
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::None;
    return Err(os_error_text(errno));
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

}  // namespace

Result<EntryKind> entry_kind(const std::filesystem::path& path) {
  struct stat st {};
  const int status = ::lstat(path.c_str(), &st);
  return kind_of(status, st);
}

Result<EntryKind> target_kind(const std::filesystem::path& path) {
  struct stat st {};
  const int status = ::stat(path.c_str(), &st);
  return kind_of(status, st);
}

}  // namespace ostrel::platform
