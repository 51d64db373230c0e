#include "platform/single_instance.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <optional>
#include <utility>

#include "platform/os_error.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace ostrel::platform {
namespace {

// A peer that stalls must not hold the other side for long.
constexpr DWORD kReadLimitMs = 2000;
constexpr DWORD kAnswerLimitMs = 10000;
// While the running instance is still creating its pipe, or has just ended.
constexpr int kClaimAttempts = 100;
constexpr DWORD kClaimPauseMs = 100;

std::string last_error_text() { return os_error_text(static_cast<int>(GetLastError())); }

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

// Waits for an overlapped operation for at most `limit`; cancels it when the time is up.
bool finish_io(HANDLE h, OVERLAPPED& ov, DWORD limit, DWORD& transferred) {
  if (WaitForSingleObject(ov.hEvent, limit) != WAIT_OBJECT_0) {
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

Message read_message(HANDLE pipe, DWORD limit) {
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
    if (!done && GetLastError() == ERROR_IO_PENDING) done = finish_io(pipe, ov, limit, n);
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

enum class SendOutcome { Delivered, NobodyListens, Failed };

std::wstring pipe_name_of(const std::wstring& name) {
  return L"\\\\.\\pipe\\" + name + L".handover";
}

// Hands `bytes` to the running instance and waits for its answer, which comes once it has read
// them. `server`, when given, receives the running instance's process, opened for waiting.
SendOutcome send_handover(const std::wstring& pipe_name, const std::string& bytes,
                          std::string& error, UniqueHandle* server = nullptr) {
  UniqueHandle pipe;
  for (;;) {
    // Identification only: the listener may learn who we are, not act as us.
    pipe.reset(CreateFileW(
        pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) break;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return SendOutcome::NobodyListens;
    if (code != ERROR_PIPE_BUSY) {
      error = os_error_text(static_cast<int>(code));
      return SendOutcome::Failed;
    }
    // Another start is being served; ours comes next.
    if (!WaitNamedPipeW(pipe_name.c_str(), kAnswerLimitMs)) {
      error = last_error_text();
      return SendOutcome::Failed;
    }
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
    error = last_error_text();
    return SendOutcome::Failed;
  }
  // The user started this process, so it may bring a window forward; the running instance is
  // to do that for it.
  ULONG server_id = 0;
  if (GetNamedPipeServerProcessId(pipe.get(), &server_id)) AllowSetForegroundWindow(server_id);
  if (server) {
    // Opened before anything is sent: the process must not end and its id be reused meanwhile.
    server->reset(server_id ? OpenProcess(SYNCHRONIZE, FALSE, server_id) : nullptr);
    if (!*server) {
      error = "cannot watch the running instance: " + last_error_text();
      return SendOutcome::Failed;
    }
  }

  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  DWORD n = 0;
  BOOL written = WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, &ov);
  if (!written && GetLastError() == ERROR_IO_PENDING) {
    written = finish_io(pipe.get(), ov, kAnswerLimitMs, n);
  }
  if (!written || n != bytes.size()) {
    error = last_error_text();
    return SendOutcome::Failed;
  }
  // Once written, the hand-over waits in the pipe until the running instance reads it; its answer
  // only tells that it has.
  (void)read_message(pipe.get(), kAnswerLimitMs);
  return SendOutcome::Delivered;
}

}  // namespace

struct InstanceListener::Endpoint {
  UniqueHandle mutex;
  UniqueHandle pipe;
  // Signalled once a second start has connected (or connecting failed).
  UniqueHandle connected;
  OVERLAPPED ov{};
  bool pending = false;
  DWORD connect_error = ERROR_SUCCESS;

  // Waits for the next second start.
  void listen() {
    ResetEvent(connected.get());
    ov = {};
    ov.hEvent = connected.get();
    pending = false;
    connect_error = ERROR_SUCCESS;
    if (!ConnectNamedPipe(pipe.get(), &ov)) {
      const DWORD code = GetLastError();
      if (code == ERROR_IO_PENDING) {
        pending = true;
        return;
      }
      if (code != ERROR_PIPE_CONNECTED) connect_error = code;
    }
    // Connected already, or failed: accept_handover takes it up.
    SetEvent(connected.get());
  }

  // Whether a second start is connected; the error text when connecting failed.
  std::optional<std::string> connection_error() {
    DWORD n = 0;
    if (pending && !GetOverlappedResult(pipe.get(), &ov, &n, FALSE)) return last_error_text();
    pending = false;
    if (connect_error != ERROR_SUCCESS) return os_error_text(static_cast<int>(connect_error));
    return std::nullopt;
  }
};

InstanceListener::InstanceListener(std::unique_ptr<Endpoint> endpoint)
    : endpoint_(std::move(endpoint)) {}

InstanceListener::~InstanceListener() { close(); }

InstanceListener::Waitable InstanceListener::waitable() const { return endpoint_->connected.get(); }

void InstanceListener::close() {
  Endpoint& e = *endpoint_;
  if (!e.pipe) return;
  if (e.pending) {
    CancelIoEx(e.pipe.get(), &e.ov);
    DWORD n = 0;
    GetOverlappedResult(e.pipe.get(), &e.ov, &n, TRUE);
  }
  e.pipe.reset();
  e.mutex.reset();
}

Result<Handover> InstanceListener::accept_handover() {
  Endpoint& e = *endpoint_;
  if (!e.pipe) return Err(std::string("the single-instance endpoint is closed"));
  auto take = [&e]() -> Result<Handover> {
    if (auto error = e.connection_error()) return Err(*error);
    const Message message = read_message(e.pipe.get(), kReadLimitMs);
    if (!message.ok()) return Err(message.error_text());
    // The second start ends once it has this answer (or sees the pipe close).
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD n = 0;
    if (!WriteFile(e.pipe.get(), "1", 1, &n, &ov) && GetLastError() == ERROR_IO_PENDING) {
      finish_io(e.pipe.get(), ov, kReadLimitMs, n);
    }
    return decode_handover(message.data);
  };
  Result<Handover> handover = take();
  DisconnectNamedPipe(e.pipe.get());
  e.listen();
  return handover;
}

Result<InstanceClaim> claim_single_instance(const std::string& app_id, const Handover& ours) {
  auto sid = user_sid_text();
  if (!sid) return Err(sid.error());
  auto attributes = UserOnly::make(*sid);
  if (!attributes) return Err(attributes.error());
  const std::wstring name = to_wide(app_id) + L"." + *sid;
  const std::wstring mutex_name = L"Local\\" + name + L".instance";
  const std::wstring pipe_name = pipe_name_of(name);
  const std::string bytes = encode_handover(ours);
  if (bytes.size() > kMaxHandoverBytes) return Err(std::string("hand-over too large"));

  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    // The mutex marks the running instance; it goes with the last handle to it.
    UniqueHandle mutex(CreateMutexW(attributes->get(), FALSE, mutex_name.c_str()));
    if (!mutex) return Err(last_error_text());
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      auto endpoint = std::make_unique<InstanceListener::Endpoint>();
      endpoint->mutex = std::move(mutex);
      endpoint->pipe.reset(CreateNamedPipeW(
          pipe_name.c_str(),
          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
          4096, static_cast<DWORD>(kMaxHandoverBytes), 0, attributes->get()));
      if (!endpoint->pipe) return Err(last_error_text());
      endpoint->connected.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      if (!endpoint->connected) return Err(last_error_text());
      endpoint->listen();
      return InstanceClaim(std::make_unique<InstanceListener>(std::move(endpoint)));
    }
    std::string error;
    switch (send_handover(pipe_name, bytes, error)) {
      case SendOutcome::Delivered:
        return InstanceClaim(HandedOver{});
      case SendOutcome::Failed:
        return Err(error);
      case SendOutcome::NobodyListens:
        break;
    }
    // Let go of the mutex too, so that it vanishes if the other instance has ended.
    mutex.reset();
    Sleep(kClaimPauseMs);
  }
  return Err(std::string("the running instance does not take the hand-over"));
}

Result<bool> quit_running_instance(const std::string& app_id, std::chrono::milliseconds limit) {
  auto sid = user_sid_text();
  if (!sid) return Err(sid.error());
  UniqueHandle process;
  std::string error;
  switch (send_handover(pipe_name_of(to_wide(app_id) + L"." + *sid),
                        encode_handover(Handover{.args = {}, .cwd = {}, .quit = true}), error,
                        &process)) {
    case SendOutcome::NobodyListens:
      return false;
    case SendOutcome::Failed:
      return Err(error);
    case SendOutcome::Delivered:
      break;
  }
  const DWORD waited = WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count()));
  if (waited == WAIT_OBJECT_0) return true;
  if (waited == WAIT_FAILED) return Err(last_error_text());
  return Err("the running instance did not end within " + std::to_string(limit.count()) + " ms");
}

}  // namespace ostrel::platform
