/*
 * Creates the entries in order, as nobody in a forked child when the process runs as root,
 * otherwise directly in this process. The child reports only through its exit status, which the
 * parent waits for and turns into an exception on failure.
 */
#include "support/planted.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace ostrel::test {
namespace {

// Plain system calls only: the child of a process with threads may call nothing else safely.
bool make(const Planted& e) {
  switch (e.kind) {
    case Planted::Kind::Link:
      return ::symlink(e.content.c_str(), e.path.c_str()) == 0;
    case Planted::Kind::Folder:
      // The umask cuts the mode given to mkdir and open but not chmod's, so the wanted mode is set
      // afterwards.
      return ::mkdir(e.path.c_str(), 0700) == 0 && ::chmod(e.path.c_str(), e.mode) == 0;
    case Planted::Kind::File: {
      // O_EXCL makes an existing entry, even a dangling link, a failure rather than something to
      // write through.
      const int fd = ::open(e.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) return false;
      const bool ok =
          ::write(fd, e.content.data(), e.content.size()) == static_cast<ssize_t>(e.content.size());
      return ::close(fd) == 0 && ok && ::chmod(e.path.c_str(), e.mode) == 0;
    }
  }
  return false;
}

}  // namespace

bool plant(const std::vector<Planted>& entries) {
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (nobody == nullptr) {
    for (const Planted& e : entries) {
      if (!make(e)) throw std::runtime_error("cannot plant " + e.path.string());
    }
    return false;
  }
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // The user changes last, since after setuid the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    for (const Planted& e : entries) {
      if (!make(e)) ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("another user could not plant the entries");
  }
  return true;
}

}  // namespace ostrel::test
