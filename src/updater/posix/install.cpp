#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/folder_entries.h"
#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"
#include "updater/updater.h"

namespace ostrel::updater {
namespace {

using platform::UniqueFd;

std::string os_failure(const std::string& what) {
  return what + ": " + platform::os_error_text(errno);
}

// Copies `from` into the open file `to`, a piece at a time.
Result<void> copy_into(platform::InputFile& from, int to) {
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t offset = 0; offset < from.size();) {
    Result<std::size_t> got = from.read_at(offset, buffer);
    if (!got) return Err("cannot read the downloaded update: " + got.error());
    if (*got == 0) break;
    for (std::size_t done = 0; done < *got;) {
      const ssize_t n = ::write(to, buffer.data() + done, *got - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Err(os_failure("cannot write the update"));
      }
      done += static_cast<std::size_t>(n);
    }
    offset += *got;
  }
  return {};
}

// The new executable is written under "." + the program's name + this + six characters that
// mkstemp picks, and holds a lock for as long as its writer lives: a file of that name without a
// lock was left by an update that was killed.
constexpr std::string_view kUpdateInfix = ".update-";
constexpr std::size_t kRandomLength = 6;
// Another name is tried when a cleaner took the fresh file away before it was locked.
constexpr int kAttempts = 16;

std::string update_name_prefix(const std::filesystem::path& program) {
  return "." + program.filename().string() + std::string(kUpdateInfix);
}

bool is_update_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomLength || !name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `fd` is the file that `path` names now.
bool still_named(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         same_file(opened, named);
}

// A new file beside `target`, open and locked, under a name of the update pattern; `path` gets
// its name.
Result<UniqueFd> create_update_file(const std::filesystem::path& target, std::string& path) {
  const std::string pattern =
      (target.parent_path() / (update_name_prefix(target) + std::string(kRandomLength, 'X')))
          .string();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path = pattern;
    UniqueFd fd(::mkstemp(path.data()));
    if (fd.get() < 0) return Err(os_failure("cannot write beside " + target.string()));
    // Locked before anything is written, and still ours once locked: a cleaner may have locked
    // and removed the fresh file in between. A file system without locks gets the file unlocked,
    // and its cleaner, unable to lock it either, leaves it alone.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK || errno == EINTR) continue;
      return fd;
    }
    if (still_named(fd.get(), path)) return fd;
  }
  errno = EEXIST;
  return Err(os_failure("cannot write beside " + target.string()));
}

// Removes the update files beside `program` that no running update holds: regular files of this
// user's under the exact name pattern, never a link or anything else that merely looks alike.
void remove_killed_update_files(const std::filesystem::path& program) {
  const std::filesystem::path folder =
      program.parent_path().empty() ? std::filesystem::path(".") : program.parent_path();
  auto entries = platform::folder_entries(folder);
  if (!entries) return;
  const std::string prefix = update_name_prefix(program);
  for (const platform::FolderEntry& entry : *entries) {
    if (!is_update_name(entry.name.native(), prefix)) continue;
    const std::string path = (folder / entry.name).string();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    // Held: an update writes it now. The lock ends with its writer, a killed one included.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (still_named(fd.get(), path)) ::unlink(path.c_str());
  }
}

}  // namespace

std::filesystem::path package_file_name() { return "Ostrel"; }

// The new executable is written beside the old one and renamed over it, so the target is at every
// moment either the whole old file or the whole new one. What killed updates left beside it goes
// first.
Result<AfterInstall> install_package(const std::filesystem::path& package,
                                     const std::filesystem::path& target, const std::string&) {
  if (target.empty()) return Err("cannot find the running executable");
  Result<platform::InputFile> input = platform::InputFile::open(package);
  if (!input) return Err("cannot read the downloaded update: " + input.error());
  remove_killed_update_files(target);
  std::string temp;
  Result<UniqueFd> fd = create_update_file(target, temp);
  if (!fd) return Err(fd.error());
  auto fail = [&](const std::string& what) -> Result<AfterInstall> {
    std::string text = os_failure(what);
    ::unlink(temp.c_str());
    return Err(std::move(text));
  };
  if (Result<void> copied = copy_into(*input, fd->get()); !copied) {
    ::unlink(temp.c_str());
    return Err(copied.error());
  }
  if (::fchmod(fd->get(), 0755) != 0) return fail("cannot make the update executable");
  if (::fsync(fd->get()) != 0) return fail("cannot flush the update");
  // Still open, and so locked, until it has its final name; fsync has reported any write error.
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace " + target.string());
  fd->close();
  // The rename itself must survive a power cut.
  std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return AfterInstall::Restart;
}

std::filesystem::path running_executable() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

// Nothing of an install stays in the temp folder here; what a killed one left beside the program
// is free at once, as its lock ended with it.
void remove_update_leftovers(const std::filesystem::path& program, std::chrono::milliseconds) {
  if (!program.empty()) remove_killed_update_files(program);
}

}  // namespace ostrel::updater
