#pragma once
// One running instance per user: the first start listens on a local endpoint; a later start hands
// it its arguments and working folder instead of running. The endpoint also takes a request to
// quit, which a setup program sends before it replaces the program.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
  // The sender asks the running instance to end; no arguments or folder come with it.
  bool quit = false;

  bool operator==(const Handover&) const = default;
};

// The bytes of a hand-over on the wire: the working folder, then each argument, every one ended by
// a NUL byte. A quit request is the four bytes "quit", which no hand-over can be.
std::string encode_handover(const Handover& handover);
Result<Handover> decode_handover(std::string_view bytes);
// A hand-over larger than this is refused.
inline constexpr std::size_t kMaxHandoverBytes = 1 << 20;

// The listening side, held by the running instance. Closing it frees the endpoint.
class InstanceListener {
 public:
  // What the event loop waits on before calling accept_handover: a descriptor that turns readable
  // (POSIX) or an event that turns signalled (Windows).
#ifdef _WIN32
  using Waitable = void*;
#else
  using Waitable = int;
#endif
  struct Endpoint;

  explicit InstanceListener(std::unique_ptr<Endpoint> endpoint);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  Waitable waitable() const;
  // Takes one pending hand-over. Peers of another user are refused with an error.
  Result<Handover> accept_handover();
  // Gives up the endpoint early (before a restart spawns the next instance).
  void close();

 private:
  std::unique_ptr<Endpoint> endpoint_;
};

// Another instance runs and has taken this start's hand-over.
struct HandedOver {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceListener>, HandedOver>;

// `app_id` names the endpoint. An error means neither listening nor handing over worked.
Result<InstanceClaim> claim_single_instance(const std::string& app_id, const Handover& ours);

// Asks the instance running for `app_id`, if any, to quit and waits up to `limit` for its process
// to end. False when none runs; an error when it cannot be asked or outlives `limit`.
Result<bool> quit_running_instance(const std::string& app_id, std::chrono::milliseconds limit);

}  // namespace ostrel::platform
