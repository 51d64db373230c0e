#include "support/mount_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ostrel::test {
namespace {

constexpr int kSetupFailed = 126;
constexpr int kChildDied = 127;

bool write_proc(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A user namespace in which this process keeps its own ids gives it the right to mount there;
// a privileged process can have the mount namespace alone.
bool enter_namespace() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    return write_proc("/proc/self/setgroups", "deny") &&
           write_proc("/proc/self/uid_map",
                      std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           write_proc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  return ::unshare(CLONE_NEWNS) == 0;
}

}  // namespace

int in_mount_namespace(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return kNoMountNamespace;
  if (pid == 0) {
    // Mounts made here must not spread back to the machine's namespace.
    if (!enter_namespace() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(kSetupFailed);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kChildDied;
  }
  if (!WIFEXITED(status)) return kChildDied;
  const int code = WEXITSTATUS(status);
  return code == kSetupFailed ? kNoMountNamespace : code;
}

bool bind_mount(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace ostrel::test
