#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"

namespace fs = std::filesystem;

namespace ostrel::platform {

struct InstanceListener::Endpoint {
  int fd = -1;
  std::string path;
};

namespace {

// $XDG_RUNTIME_DIR is private to the user; the temporary folder is not, so there the endpoint
// goes into a folder of our own that nobody else may enter.
Result<std::string> endpoint_path(const std::string& app_id) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    std::error_code ec;
    if (fs::is_directory(runtime, ec)) return (fs::path(runtime) / (app_id + ".sock")).string();
  }
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  folder /= app_id + "-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Err(os_error_text(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return Err(os_error_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return Err(folder.string() + " is not a private folder of this user");
  }
  return (folder / "instance.sock").string();
}

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return Err("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

enum class SendOutcome { Delivered, NobodyListens, Failed };

// Hands `ours` to a running instance and waits until it has read everything (it closes first).
// `server`, when given, receives a descriptor of the running instance's process (or -1), which the
// caller closes.
SendOutcome send_handover(const sockaddr_un& addr, const Handover& ours, std::string& error,
                          int* server = nullptr) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    error = os_error_text(errno);
    return SendOutcome::Failed;
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) return SendOutcome::NobodyListens;
    error = os_error_text(errno);
    return SendOutcome::Failed;
  }
  if (server) {
    // Opened before anything is sent: the process must not end and its id be reused meanwhile.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      error = os_error_text(errno);
      return SendOutcome::Failed;
    }
    *server = static_cast<int>(::syscall(SYS_pidfd_open, cred.pid, 0));
    if (*server < 0) {
      error = "cannot watch the running instance: " + os_error_text(errno);
      return SendOutcome::Failed;
    }
  }
  if (!write_all(fd.get(), encode_handover(ours))) {
    error = os_error_text(errno);
    return SendOutcome::Failed;
  }
  ::shutdown(fd.get(), SHUT_WR);
  char byte;
  while (::recv(fd.get(), &byte, 1, 0) < 0 && errno == EINTR) {
  }
  return SendOutcome::Delivered;
}

}  // namespace

InstanceListener::InstanceListener(std::unique_ptr<Endpoint> endpoint)
    : endpoint_(std::move(endpoint)) {}

InstanceListener::~InstanceListener() { close(); }

InstanceListener::Waitable InstanceListener::waitable() const { return endpoint_->fd; }

void InstanceListener::close() {
  if (endpoint_->fd < 0) return;
  ::close(endpoint_->fd);
  endpoint_->fd = -1;
  ::unlink(endpoint_->path.c_str());
}

Result<Handover> InstanceListener::accept_handover() {
  UniqueFd conn(::accept4(endpoint_->fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (conn.get() < 0) return Err(os_error_text(errno));
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return Err(os_error_text(errno));
  }
  if (cred.uid != ::getuid()) return Err(std::string("hand-over from another user refused"));
  // A stalled peer must not hold the caller for long.
  timeval timeout{2, 0};
  ::setsockopt(conn.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(conn.get(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(os_error_text(errno));
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > kMaxHandoverBytes) return Err(std::string("hand-over too large"));
  }
  return decode_handover(data);
}

Result<InstanceClaim> claim_single_instance(const std::string& app_id, const Handover& ours) {
  auto path = endpoint_path(app_id);
  if (!path) return Err(path.error());
  auto addr = socket_address(*path);
  if (!addr) return Err(addr.error());

  // Two starts at once: the lock makes one of them listen first and the other hand over to it.
  std::string lock_path = *path + ".lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return Err(os_error_text(errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Err(os_error_text(errno));
  }

  std::string error;
  switch (send_handover(*addr, ours, error)) {
    case SendOutcome::Delivered:
      return InstanceClaim(HandedOver{});
    case SendOutcome::Failed:
      return Err(error);
    case SendOutcome::NobodyListens:
      break;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Err(os_error_text(errno));
  // A socket file that refuses connections is left over from an instance that ended abruptly.
  ::unlink(path->c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    return Err(os_error_text(errno));
  }
  ::chmod(path->c_str(), 0600);
  if (::listen(fd.get(), 8) != 0) return Err(os_error_text(errno));
  auto endpoint = std::make_unique<InstanceListener::Endpoint>();
  endpoint->fd = fd.release();
  endpoint->path = *path;
  return InstanceClaim(std::make_unique<InstanceListener>(std::move(endpoint)));
}

Result<bool> quit_running_instance(const std::string& app_id, std::chrono::milliseconds limit) {
  auto path = endpoint_path(app_id);
  if (!path) return Err(path.error());
  auto addr = socket_address(*path);
  if (!addr) return Err(addr.error());
  int server = -1;
  std::string error;
  const SendOutcome outcome =
      send_handover(*addr, Handover{.args = {}, .cwd = {}, .quit = true}, error, &server);
  UniqueFd process(server);
  switch (outcome) {
    case SendOutcome::NobodyListens:
      return false;
    case SendOutcome::Failed:
      return Err(error);
    case SendOutcome::Delivered:
      break;
  }
  pollfd ended{process.get(), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int n = ::poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (n > 0) return true;
    if (n == 0) break;
    if (errno != EINTR) return Err(os_error_text(errno));
  }
  return Err("the running instance did not end within " + std::to_string(limit.count()) + " ms");
}

}  // namespace ostrel::platform
