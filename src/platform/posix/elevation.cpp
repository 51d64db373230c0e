/*
 * Runs the current executable again through pkexec and reports how that run ended; it also reads
 * this process's own argument list back from /proc. The elevated run builds the argument vector,
 * makes two pipes, spawns the child on them, closes its own write ends, drains both pipes and only
 * then waits for the child. Waiting first could hang for good on a child blocked by a full pipe.
 * Failures to set up, spawn or wait come back as error text, while the child's own failure comes
 * back as an exit code.
 */
#include "platform/elevation.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/os_error.h"

extern char** environ;

namespace ostrel::platform {
namespace {

// pkexec's exit statuses for a dismissed prompt and for a refused authorization.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

// Sole owner of one descriptor, with -1 for none. A move leaves -1 behind, so exactly one object
// closes the descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    // Without this check a self-move would close the descriptor and then keep -1.
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

Result<std::pair<Fd, Fd>, std::string> make_pipe() {
  int fds[2];
  // Close-on-exec covers only these originals. The copies that dup2 puts on 1 and 2 in the child
  // lack the flag and survive the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Err(os_error_text(errno));
  return std::pair{Fd(fds[0]), Fd(fds[1])};
}

// Reads both pipes to their end at the same time, so neither fills up and stalls the child.
void drain(int out_fd, int err_fd, std::string& err_text) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  int open = 2;
  std::array<char, 4096> buf;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (auto& p : fds) {
      // Any event leads to a read, not just POLLIN: a pipe whose writers are gone may report only
      // POLLHUP, and the read then returns 0.
      if (p.fd < 0 || p.revents == 0) continue;
      const auto n = ::read(p.fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // poll skips negative descriptors, so this retires one pipe while the other is still read.
        p.fd = -1;
        --open;
        continue;
      }
      // Standard output is read only to keep the child moving; its bytes are dropped.
      if (p.fd == err_fd) err_text.append(buf.data(), static_cast<std::size_t>(n));
    }
  }
}

}  // namespace

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    // Each argument ends in a NUL. For "a\0bc\0" the steps are 0 to 1, then 2 to 4, then start is
    // 5 and the loop ends. Empty arguments are kept.
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

Result<ElevatedRun, std::string> run_self_elevated(
    std::string_view switch_name, const std::vector<std::filesystem::path>& paths) {
  // The resolved file, not /proc/self/exe: that link names pkexec once it runs.
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Err(os_error_text(ec));

  std::vector<std::string> args{"pkexec", executable.native(), std::string(switch_name)};
  for (const auto& p : paths) args.push_back(p.native());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change or grow until the spawn is
  // done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  auto out = make_pipe();
  if (!out) return Err(out.error());
  auto err = make_pipe();
  if (!err) return Err(err.error());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out->second.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err->second.get(), 2);
  // Nothing else of this process reaches the child, which may wait at the prompt for long.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "pkexec", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return Err(os_error_text(rc));
  // The parent's write ends must go before draining; while they are open the pipes never reach
  // their end.
  out->second.reset();
  err->second.reset();

  ElevatedRun run;
  drain(out->first.get(), err->first.get(), run.standard_error);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Err(os_error_text(errno));
  }
  // A child ended by a signal reports the shell's 128 + signal number.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.prompt_dismissed = run.exit_code == kPkexecDismissed || run.exit_code == kPkexecNotAuthorized;
  return run;
}

}  // namespace ostrel::platform
