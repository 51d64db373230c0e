#include "platform/single_instance.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <optional>
#include <utility>

#include "platform/instance_endpoint.h"
#include "platform/os_error.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace ostrel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A peer that stalls must not hold the other side for long.
constexpr DWORD kReadLimitMs = 2000;
// The running instance answers from a thread of its own, so only a hung one takes this long.
constexpr DWORD kAnswerLimitMs = 10000;
// A quitting instance closes its pipe first thing and lets go of its mutex as its process ends; a
// start that it did not take, or that finds the mutex without a pipe, tries again until then.
constexpr auto kClaimPatience = std::chrono::seconds(30);
constexpr DWORD kClaimPauseMs = 50;

std::string last_error_text() { return os_error_text(static_cast<int>(GetLastError())); }

DWORD millis_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// The current user's SID as text: the mutex and the pipe are named per user.
Result<std::wstring> user_sid_text() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) {
    return Err(last_error_text());
  }
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return Err(last_error_text());
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return Err(last_error_text());
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Only the user (and the system) may open what is created with these attributes.
class UserOnly {
 public:
  static Result<UserOnly> make(const std::wstring& sid) {
    UserOnly attributes;
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")(A;;GA;;;SY)";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &attributes.descriptor_, nullptr)) {
      return Err(last_error_text());
    }
    return attributes;
  }
  UserOnly(UserOnly&& o) noexcept : descriptor_(std::exchange(o.descriptor_, nullptr)) {}
  UserOnly& operator=(UserOnly&&) = delete;
  ~UserOnly() {
    if (descriptor_) LocalFree(descriptor_);
  }
  SECURITY_ATTRIBUTES* get() {
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  UserOnly() = default;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Names of one user's channel for one application.
struct Names {
  std::wstring mutex;
  std::wstring pipe;
};

Names names_of(const std::string& app_id, const std::wstring& sid) {
  const std::wstring name = to_wide(app_id) + L"." + sid;
  return Names{L"Local\\" + name + L".instance", L"\\\\.\\pipe\\" + name + L".handover"};
}

// Waits for an overlapped operation for at most `limit`, or until `stop` (when given) is
// signalled; cancels it then.
bool finish_io(HANDLE h, OVERLAPPED& ov, DWORD limit, DWORD& transferred, HANDLE stop = nullptr) {
  const HANDLE waits[2] = {ov.hEvent, stop};
  if (WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, limit) != WAIT_OBJECT_0) {
    CancelIoEx(h, &ov);
    GetOverlappedResult(h, &ov, &transferred, TRUE);
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  return GetOverlappedResult(h, &ov, &transferred, FALSE);
}

// One whole message of a message-mode pipe opened for overlapped use, or why there is none.
struct Message {
  std::string data;
  DWORD error = ERROR_SUCCESS;
  bool too_large = false;

  bool ok() const { return error == ERROR_SUCCESS && !too_large; }
  std::string error_text() const {
    return too_large ? std::string("hand-over too large") : os_error_text(static_cast<int>(error));
  }
};

Message read_message(HANDLE pipe, DWORD limit, HANDLE stop = nullptr) {
  Message message;
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    message.error = GetLastError();
    return message;
  }
  char buf[4096];
  for (;;) {
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD n = 0;
    BOOL done = ReadFile(pipe, buf, sizeof buf, &n, &ov);
    if (!done && GetLastError() == ERROR_IO_PENDING) done = finish_io(pipe, ov, limit, n, stop);
    const DWORD code = done ? ERROR_SUCCESS : GetLastError();
    message.data.append(buf, n);
    if (message.data.size() > kMaxHandoverBytes) {
      message.too_large = true;
      return message;
    }
    if (code != ERROR_MORE_DATA) {
      message.error = code;
      return message;
    }
  }
}

bool write_message(HANDLE pipe, std::string_view bytes, DWORD limit) {
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  DWORD n = 0;
  BOOL written = WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &ov);
  if (!written && GetLastError() == ERROR_IO_PENDING) written = finish_io(pipe, ov, limit, n);
  return written && n == bytes.size();
}

enum class Reach { Connected, NobodyListens, Busy, Failed };

// Opens the client end of the running instance's pipe, waiting while every instance of it is busy.
// Busy till the deadline: the running instance takes no connections (a start it did not answer
// still holds the only one).
Reach connect_pipe(const std::wstring& pipe_name, Clock::time_point deadline, UniqueHandle& pipe,
                   std::string& error) {
  for (;;) {
    // Identification only: the listener may learn who we are, not act as us.
    pipe.reset(CreateFileW(
        pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) break;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return Reach::NobodyListens;
    if (code != ERROR_PIPE_BUSY) {
      error = os_error_text(static_cast<int>(code));
      return Reach::Failed;
    }
    const DWORD left = millis_left(deadline);
    if (left == 0 || !WaitNamedPipeW(pipe_name.c_str(), left)) {
      // Gone meanwhile, or still busy: the caller's next try tells.
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return Reach::NobodyListens;
      if (millis_left(deadline) == 0) {
        error = "every instance of its pipe stayed busy";
        return Reach::Busy;
      }
    }
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
    error = last_error_text();
    return Reach::Failed;
  }
  return Reach::Connected;
}

enum class SendOutcome { Taken, NotTaken, NoAnswer, NobodyListens, Failed };

// Hands `bytes` to the running instance and waits for its answer.
SendOutcome send_handover(const std::wstring& pipe_name, const std::string& bytes,
                          std::string& error) {
  UniqueHandle pipe;
  switch (connect_pipe(pipe_name, Clock::now() + std::chrono::milliseconds(kAnswerLimitMs), pipe,
                       error)) {
    case Reach::NobodyListens:
      return SendOutcome::NobodyListens;
    case Reach::Busy:
      // The same for the user as a start it took and did not answer.
      return SendOutcome::NoAnswer;
    case Reach::Failed:
      return SendOutcome::Failed;
    case Reach::Connected:
      break;
  }
  // The user started this process, so it may bring a window forward; the running instance is
  // to do that for it.
  ULONG server_id = 0;
  if (GetNamedPipeServerProcessId(pipe.get(), &server_id)) AllowSetForegroundWindow(server_id);
  // A quitting instance closes connections it has not read.
  if (!write_message(pipe.get(), bytes, kAnswerLimitMs)) return SendOutcome::NotTaken;
  const Message answer = read_message(pipe.get(), kAnswerLimitMs);
  if (answer.error == ERROR_TIMEOUT) return SendOutcome::NoAnswer;
  return answer.ok() && answer.data == std::string(1, kHandoverTaken) ? SendOutcome::Taken
                                                                      : SendOutcome::NotTaken;
}

// One instance of the pipe, waiting for a start to connect.
struct PipeInstance {
  UniqueHandle pipe;
  // Signalled once a start has connected (or connecting failed).
  UniqueHandle connected;
  OVERLAPPED ov{};
  bool pending = false;
  DWORD connect_error = ERROR_SUCCESS;

  ~PipeInstance() {
    if (pending) {
      CancelIoEx(pipe.get(), &ov);
      DWORD n = 0;
      GetOverlappedResult(pipe.get(), &ov, &n, TRUE);
    }
  }

  // The error of connecting, or success once a start is connected.
  DWORD connection_error() {
    DWORD n = 0;
    if (pending && !GetOverlappedResult(pipe.get(), &ov, &n, FALSE)) connect_error = GetLastError();
    pending = false;
    return connect_error;
  }
};

// A new instance of the pipe, already waiting for a start; the system's error code when there is
// none. The first one claims the name.
Result<std::unique_ptr<PipeInstance>, DWORD> open_instance(const std::wstring& pipe_name,
                                                           UserOnly& attributes, bool first) {
  auto instance = std::make_unique<PipeInstance>();
  instance->pipe.reset(CreateNamedPipeW(
      pipe_name.c_str(),
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, 4096, static_cast<DWORD>(kMaxHandoverBytes), 0, attributes.get()));
  if (!instance->pipe) return Err(GetLastError());
  instance->connected.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!instance->connected) return Err(GetLastError());
  instance->ov.hEvent = instance->connected.get();
  if (!ConnectNamedPipe(instance->pipe.get(), &instance->ov)) {
    const DWORD code = GetLastError();
    if (code == ERROR_IO_PENDING) {
      instance->pending = true;
      return instance;
    }
    if (code != ERROR_PIPE_CONNECTED) instance->connect_error = code;
  }
  // Connected already, or failed: the serving thread takes it up.
  SetEvent(instance->connected.get());
  return instance;
}

}  // namespace

struct InstanceListener::Endpoint {
  explicit Endpoint(UserOnly attributes) : attributes(std::move(attributes)) {}

  UserOnly attributes;
  std::wstring pipe_name;
  // Held as long as the listener: while the program ends after closing its pipe, a new start waits
  // and the setup program's helper still sees it running.
  UniqueHandle mutex;
  UniqueHandle stop;
  // The instance the next start connects to.
  std::unique_ptr<PipeInstance> waiting;
};

struct HandoverPeer::Connection {
  std::unique_ptr<PipeInstance> instance;
};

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
  if (!connection_) return;
  const HANDLE pipe = connection_->instance->pipe.get();
  if (!write_message(pipe, std::string_view(&kHandoverTaken, 1), kReadLimitMs)) return;
  // Data still unread when this end closes may be lost, so wait until the sender has read it and
  // closed its end.
  (void)read_message(pipe, kReadLimitMs);
}

bool HandoverPeer::connected() const {
  if (!connection_) return false;
  DWORD available = 0;
  return PeekNamedPipe(connection_->instance->pipe.get(), nullptr, 0, nullptr, &available,
                       nullptr) != FALSE;
}

std::optional<IncomingHandover> next_handover(InstanceListener::Endpoint& e) {
  auto failed = [](std::string text) { return IncomingHandover{Err(std::move(text)), {}}; };
  for (;;) {
    if (!e.waiting) {
      auto made = open_instance(e.pipe_name, e.attributes, false);
      if (!made) {
        // Tried again shortly; meanwhile later starts wait for the pipe.
        if (WaitForSingleObject(e.stop.get(), 1000) == WAIT_OBJECT_0) return std::nullopt;
        return failed(os_error_text(static_cast<int>(made.error())));
      }
      e.waiting = std::move(*made);
    }
    const HANDLE waits[2] = {e.stop.get(), e.waiting->connected.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
      return std::nullopt;
    }
    std::unique_ptr<PipeInstance> conn = std::move(e.waiting);
    const DWORD error = conn->connection_error();
    // Another instance waits for the next start while this one is read.
    if (auto next = open_instance(e.pipe_name, e.attributes, false)) e.waiting = std::move(*next);
    // A start that connected and left at once only looked whether an instance runs.
    if (error == ERROR_NO_DATA) continue;
    if (error != ERROR_SUCCESS) return failed(os_error_text(static_cast<int>(error)));

    const Message message = read_message(conn->pipe.get(), kReadLimitMs, e.stop.get());
    if (WaitForSingleObject(e.stop.get(), 0) == WAIT_OBJECT_0) return std::nullopt;
    if (message.data.empty() && message.error == ERROR_BROKEN_PIPE) continue;
    if (!message.ok()) return failed(message.error_text());
    return IncomingHandover{decode_handover(message.data),
                            HandoverPeer(std::make_unique<HandoverPeer::Connection>(
                                HandoverPeer::Connection{std::move(conn)}))};
  }
}

void wake_endpoint(InstanceListener::Endpoint& e) { SetEvent(e.stop.get()); }

void release_endpoint(InstanceListener::Endpoint& e) { e.waiting.reset(); }

Result<InstanceClaim> claim_single_instance(const std::string& app_id, const Handover& ours) {
  auto sid = user_sid_text();
  if (!sid) return Err(sid.error());
  auto attributes = UserOnly::make(*sid);
  if (!attributes) return Err(attributes.error());
  const Names names = names_of(app_id, *sid);
  const std::string bytes = encode_handover(ours);
  if (bytes.size() > kMaxHandoverBytes) return Err(std::string("hand-over too large"));

  const auto give_up = Clock::now() + kClaimPatience;
  for (;;) {
    // The mutex marks the running instance; it goes with the last handle to it.
    UniqueHandle mutex(CreateMutexW(attributes->get(), FALSE, names.mutex.c_str()));
    if (!mutex) return Err(last_error_text());
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      auto first = open_instance(names.pipe, *attributes, true);
      if (first) {
        auto endpoint = std::make_unique<InstanceListener::Endpoint>(std::move(*attributes));
        endpoint->pipe_name = names.pipe;
        endpoint->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!endpoint->stop) return Err(last_error_text());
        endpoint->mutex = std::move(mutex);
        endpoint->waiting = std::move(*first);
        return InstanceClaim(std::make_unique<InstanceListener>(std::move(endpoint)));
      }
      // Anything but a pipe of the instance before, still open while it ends, is an error.
      if (first.error() != ERROR_ACCESS_DENIED && first.error() != ERROR_PIPE_BUSY) {
        return Err(os_error_text(static_cast<int>(first.error())));
      }
    } else {
      std::string error;
      switch (send_handover(names.pipe, bytes, error)) {
        case SendOutcome::Taken:
          return InstanceClaim(HandedOver{});
        case SendOutcome::NoAnswer:
          return InstanceClaim(Unanswered{"it did not answer within " +
                                          std::to_string(kAnswerLimitMs / 1000) + " s"});
        case SendOutcome::Failed:
          return Err(error);
        case SendOutcome::NobodyListens:
        case SendOutcome::NotTaken:
          // It is starting or quitting.
          break;
      }
    }
    // Let go of the mutex too, so that it vanishes once the other instance has let go of it.
    mutex.reset();
    if (Clock::now() >= give_up) {
      return InstanceClaim(Unanswered{"it neither took the hand-over nor gave up its channel in " +
                                      std::to_string(kClaimPatience.count()) + " s"});
    }
    Sleep(kClaimPauseMs);
  }
}

bool instance_running(const std::string& app_id) {
  auto sid = user_sid_text();
  if (!sid) return false;
  UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, names_of(app_id, *sid).mutex.c_str()));
  return static_cast<bool>(mutex) || GetLastError() == ERROR_ACCESS_DENIED;
}

Result<bool> quit_running_instance(const std::string& app_id, std::chrono::milliseconds limit) {
  auto sid = user_sid_text();
  if (!sid) return Err(sid.error());
  const Names names = names_of(app_id, *sid);
  const auto deadline = Clock::now() + limit;
  UniqueHandle pipe;
  std::string error;
  switch (connect_pipe(names.pipe, deadline, pipe, error)) {
    case Reach::NobodyListens:
      // Not running, or quitting already: then its mutex goes with its process.
      if (!instance_running(app_id)) return false;
      while (millis_left(deadline) > 0) {
        Sleep(kClaimPauseMs);
        if (!instance_running(app_id)) return true;
      }
      return Err("the running instance did not end within " + std::to_string(limit.count()) +
                 " ms");
    case Reach::Busy:
    case Reach::Failed:
      return Err(error);
    case Reach::Connected:
      break;
  }
  // Opened before anything is sent: the process must not end and its id be reused meanwhile.
  ULONG server_id = 0;
  UniqueHandle process;
  if (GetNamedPipeServerProcessId(pipe.get(), &server_id) && server_id != 0) {
    process.reset(OpenProcess(SYNCHRONIZE, FALSE, server_id));
  }
  if (!process) return Err("cannot watch the running instance: " + last_error_text());
  // Not sent only when the instance is ending already: then it is waited for all the same.
  (void)write_message(pipe.get(), encode_handover(Handover{.args = {}, .cwd = {}, .quit = true}),
                      millis_left(deadline));
  // The instance acts on the request only while this pipe is open, so it stays open until the
  // process has ended; when this gives up, closing it withdraws the request.
  const DWORD waited = WaitForSingleObject(process.get(), millis_left(deadline));
  if (waited == WAIT_OBJECT_0) return true;
  if (waited == WAIT_FAILED) return Err(last_error_text());
  return Err("the running instance did not end within " + std::to_string(limit.count()) + " ms");
}

}  // namespace ostrel::platform
