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
#include <optional>
#include <utility>

#include "platform/instance_endpoint.h"
#include "platform/os_error.h"
#include "platform/posix/instance_address.h"
#include "platform/posix/unique_fd.h"

namespace ostrel::platform {

struct InstanceListener::Endpoint {
  UniqueFd socket{-1};
  std::string path;
  // Written to wake the serving thread; never drained, so it stays awake.
  UniqueFd wake_read{-1};
  UniqueFd wake_write{-1};
};

struct HandoverPeer::Connection {
  UniqueFd fd;
};

namespace {

using Clock = std::chrono::steady_clock;

// A peer that stalls must not hold the other side for long.
constexpr auto kReadLimit = std::chrono::seconds(2);
// The running instance answers from a thread of its own, so only a hung one takes this long.
constexpr auto kAnswerLimit = std::chrono::seconds(10);
// A quitting instance gives up its endpoint first thing; a start that it did not take tries again
// until then.
constexpr auto kClaimPatience = std::chrono::seconds(10);
constexpr auto kClaimPause = std::chrono::milliseconds(50);

enum class Ready { Readable, TimedOut, Woken, Failed };

// Waits until `fd` can be read (or has ended), `wake` (when given) turns readable, or `deadline`
// (when given) passes.
Ready wait_readable(int fd, std::optional<Clock::time_point> deadline, int wake = -1) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
    }
    // A negative descriptor is left out by poll.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Ready::Failed;
    if (fds[1].revents != 0) return Ready::Woken;
    if (fds[0].revents != 0) return Ready::Readable;
    if (deadline && Clock::now() >= *deadline) return Ready::TimedOut;
  }
}

bool write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

enum class Reach { Connected, NobodyListens, Failed };

Reach connect_endpoint(const SocketAddress& addr, UniqueFd& fd, std::string& error) {
  fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.ok()) {
    error = os_error_text(errno);
    return Reach::Failed;
  }
  if (::connect(fd.get(), addr.get(), addr.size()) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) return Reach::NobodyListens;
    error = os_error_text(errno);
    return Reach::Failed;
  }
  // Our arguments go to no other user's program, whatever made the socket.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    error = os_error_text(errno);
    return Reach::Failed;
  }
  if (cred.uid != ::getuid()) {
    error = "the single-instance socket is another user's";
    return Reach::Failed;
  }
  return Reach::Connected;
}

enum class SendOutcome { Taken, NotTaken, NoAnswer, NobodyListens, Failed };

// Hands `ours` to a running instance and waits for its answer.
SendOutcome send_handover(const SocketAddress& addr, const Handover& ours, std::string& error) {
  UniqueFd fd(-1);
  switch (connect_endpoint(addr, fd, error)) {
    case Reach::NobodyListens:
      return SendOutcome::NobodyListens;
    case Reach::Failed:
      return SendOutcome::Failed;
    case Reach::Connected:
      break;
  }
  // A quitting instance drops connections it has not read.
  if (!write_all(fd.get(), encode_handover(ours))) return SendOutcome::NotTaken;
  ::shutdown(fd.get(), SHUT_WR);
  if (wait_readable(fd.get(), Clock::now() + kAnswerLimit) == Ready::TimedOut) {
    return SendOutcome::NoAnswer;
  }
  char answer = 0;
  ssize_t n;
  while ((n = ::recv(fd.get(), &answer, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  return n == 1 && answer == kHandoverTaken ? SendOutcome::Taken : SendOutcome::NotTaken;
}

Result<InstanceClaim> listen_at(const std::string& path, const SocketAddress& addr) {
  auto endpoint = std::make_unique<InstanceListener::Endpoint>();
  endpoint->path = path;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return Err(os_error_text(errno));
  endpoint->wake_read = UniqueFd(wake[0]);
  endpoint->wake_write = UniqueFd(wake[1]);

  endpoint->socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!endpoint->socket.ok()) return Err(os_error_text(errno));
  // A socket file that refuses connections is left over from an instance that ended abruptly.
  ::unlink(path.c_str());
  if (::bind(endpoint->socket.get(), addr.get(), addr.size()) != 0) {
    return Err(path + ": " + os_error_text(errno));
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(endpoint->socket.get(), 16) != 0) return Err(os_error_text(errno));
  return InstanceClaim(std::make_unique<InstanceListener>(std::move(endpoint)));
}

Result<InstanceClaim> unanswered(std::string reason) {
  return InstanceClaim(Unanswered{std::move(reason)});
}

// Refused, or a system error: the caller's text.
IncomingHandover failed(std::string text) { return IncomingHandover{Err(std::move(text)), {}}; }

}  // namespace

InstanceListener::InstanceListener(std::unique_ptr<Endpoint> endpoint)
    : endpoint_(std::move(endpoint)) {}

InstanceListener::~InstanceListener() { close(); }

HandoverPeer::HandoverPeer() = default;
HandoverPeer::HandoverPeer(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
HandoverPeer::HandoverPeer(HandoverPeer&&) noexcept = default;
HandoverPeer& HandoverPeer::operator=(HandoverPeer&&) noexcept = default;
HandoverPeer::~HandoverPeer() = default;

void HandoverPeer::acknowledge() {
  // One byte always fits the fresh connection's buffer, and stays readable after we close.
  if (connection_) ::send(connection_->fd.get(), &kHandoverTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool HandoverPeer::connected() const {
  if (!connection_) return false;
  // The sender only ended its writing; once it closes, the connection hangs up.
  pollfd fd{connection_->fd.get(), 0, 0};
  if (::poll(&fd, 1, 0) < 0) return false;
  return (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

std::optional<IncomingHandover> next_handover(InstanceListener::Endpoint& e) {
  for (;;) {
    switch (wait_readable(e.socket.get(), std::nullopt, e.wake_read.get())) {
      case Ready::Woken:
      case Ready::Failed:
        return std::nullopt;
      case Ready::Readable:
      case Ready::TimedOut:
        break;
    }
    UniqueFd conn(::accept4(e.socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn.ok()) {
      // Out of descriptors or memory for the moment: the start waits in the queue meanwhile.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (wait_readable(-1, Clock::now() + std::chrono::milliseconds(100), e.wake_read.get()) ==
            Ready::Woken) {
          return std::nullopt;
        }
      }
      continue;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      return failed(os_error_text(errno));
    }
    if (cred.uid != ::getuid()) return failed("hand-over from another user refused");

    std::string data;
    const auto deadline = Clock::now() + kReadLimit;
    for (;;) {
      const Ready ready = wait_readable(conn.get(), deadline, e.wake_read.get());
      if (ready == Ready::Woken) return std::nullopt;
      if (ready == Ready::TimedOut) return failed("the hand-over did not arrive in time");
      char buf[4096];
      const ssize_t n = ::recv(conn.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return failed(os_error_text(errno));
      if (n == 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      if (data.size() > kMaxHandoverBytes) return failed("hand-over too large");
    }
    // Nothing sent: the peer only looked whether an instance runs.
    if (data.empty()) continue;
    return IncomingHandover{decode_handover(data),
                            HandoverPeer(std::make_unique<HandoverPeer::Connection>(
                                HandoverPeer::Connection{std::move(conn)}))};
  }
}

void wake_endpoint(InstanceListener::Endpoint& e) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(e.wake_write.get(), &byte, 1);
}

void release_endpoint(InstanceListener::Endpoint& e) {
  if (!e.socket.ok()) return;
  // The file goes first: a start refused from now on takes the name for its own socket, which
  // must then stay.
  ::unlink(e.path.c_str());
  e.socket.close();
}

Result<InstanceClaim> claim_single_instance(const std::string& app_id, const Handover& ours) {
  auto place = instance_place(app_id);
  if (!place) return Err(place.error());
  auto addr = SocketAddress::of(place->socket);
  if (!addr) return Err(addr.error());
  if (encode_handover(ours).size() > kMaxHandoverBytes)
    return Err(std::string("hand-over too large"));

  const auto give_up = Clock::now() + kClaimPatience;
  for (;;) {
    {
      // Two starts at once: the lock makes one of them listen first and the other hand over to it.
      UniqueFd lock(::open(place->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
      if (!lock.ok()) return Err(place->lock + ": " + os_error_text(errno));
      while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return Err(os_error_text(errno));
      }
      std::string error;
      switch (send_handover(*addr, ours, error)) {
        case SendOutcome::Taken:
          return InstanceClaim(HandedOver{});
        case SendOutcome::NobodyListens:
          return listen_at(place->socket, *addr);
        case SendOutcome::NoAnswer:
          return unanswered("it did not answer within " + std::to_string(kAnswerLimit.count()) +
                            " s");
        case SendOutcome::Failed:
          return Err(error);
        case SendOutcome::NotTaken:
          // It is quitting, and gives up the endpoint next.
          break;
      }
    }
    if (Clock::now() >= give_up) {
      return unanswered("it is quitting, but kept its endpoint for " +
                        std::to_string(kClaimPatience.count()) + " s");
    }
    std::this_thread::sleep_for(kClaimPause);
  }
}

bool instance_running(const std::string& app_id) {
  auto place = instance_place(app_id);
  if (!place) return false;
  auto addr = SocketAddress::of(place->socket);
  if (!addr) return false;
  UniqueFd fd(-1);
  std::string error;
  return connect_endpoint(*addr, fd, error) == Reach::Connected;
}

Result<bool> quit_running_instance(const std::string& app_id, std::chrono::milliseconds limit) {
  auto place = instance_place(app_id);
  if (!place) return Err(place.error());
  auto addr = SocketAddress::of(place->socket);
  if (!addr) return Err(addr.error());
  const auto deadline = Clock::now() + limit;
  UniqueFd fd(-1);
  std::string error;
  switch (connect_endpoint(*addr, fd, error)) {
    case Reach::NobodyListens:
      return false;
    case Reach::Failed:
      return Err(error);
    case Reach::Connected:
      break;
  }
  // Opened before anything is sent: the process must not end and its id be reused meanwhile.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return Err(os_error_text(errno));
  }
  UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, cred.pid, 0)));
  if (!process.ok()) return Err("cannot watch the running instance: " + os_error_text(errno));
  // Not sent in full only when the instance is ending already: then it is waited for all the same.
  if (write_all(fd.get(), encode_handover(Handover{.args = {}, .cwd = {}, .quit = true}))) {
    ::shutdown(fd.get(), SHUT_WR);
  }
  // The instance acts on the request only while this connection is open, so it stays open until
  // the process has ended; when this gives up, closing it withdraws the request.
  if (wait_readable(process.get(), deadline) == Ready::Readable) return true;
  return Err("the running instance did not end within " + std::to_string(limit.count()) + " ms");
}

}  // namespace ostrel::platform
