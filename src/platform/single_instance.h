#pragma once
// One running instance per user: the first start listens on a local endpoint; a later start hands
// it its arguments and working folder instead of running, and ends once the running instance has
// acknowledged them. The endpoint also takes a request to quit, which a setup program sends before
// it replaces the program.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
// a NUL byte. A quit request is the four bytes "quit", which no hand-over can be. A connection that
// ends without sending anything only looks whether an instance runs.
std::string encode_handover(const Handover& handover);
Result<Handover> decode_handover(std::string_view bytes);
// A hand-over larger than this is refused.
inline constexpr std::size_t kMaxHandoverBytes = 1 << 20;
// The running instance's answer once it has taken a hand-over. A sender whose connection ends
// without it (the instance is quitting) starts as the instance itself.
inline constexpr char kHandoverTaken = '1';

// The sender of one hand-over, still connected.
class HandoverPeer {
 public:
  struct Connection;
  HandoverPeer();
  explicit HandoverPeer(std::unique_ptr<Connection> connection);
  HandoverPeer(HandoverPeer&&) noexcept;
  HandoverPeer& operator=(HandoverPeer&&) noexcept;
  ~HandoverPeer();

  // Tells the sender that its hand-over is taken, and returns once it has the answer (or after a
  // short limit).
  void acknowledge();
  // Whether the sender is still there. The sender of a quit request stays connected while it
  // waits for the process to end, and leaves when it gives up.
  bool connected() const;

 private:
  std::unique_ptr<Connection> connection_;
};

// The listening side, held by the running instance.
class InstanceListener {
 public:
  struct Endpoint;
  // Runs on the serving thread for each hand-over, one at a time; an error when one could not be
  // read (its sender gets no answer).
  using OnHandover = std::function<void(Result<Handover> handover, HandoverPeer peer)>;

  explicit InstanceListener(std::unique_ptr<Endpoint> endpoint);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Serves hand-overs on a thread of its own, so that a busy or blocked caller never makes a
  // later start wait: senders are answered as soon as `on_handover` returns. Call once. An error
  // when the thread cannot be started.
  Result<void> serve(OnHandover on_handover);
  // Stops taking hand-overs, for a program that is ending or restarting: once it returns,
  // `on_handover` is not running and never runs again, and a start from then on is not taken. That
  // start becomes the instance as soon as the endpoint is free: at once on POSIX; on Windows once
  // this listener is destroyed (with the process), so that nothing runs beside a program that is
  // still ending, and a setup program waits for its end. Any thread, but not from within
  // `on_handover`.
  void close();

 private:
  std::unique_ptr<Endpoint> endpoint_;
  // Held while a hand-over is taken, and to stop taking them.
  std::mutex mutex_;
  bool closed_ = false;
  // One close at a time joins the thread.
  std::mutex closing_;
  std::thread thread_;
};

// Another instance runs and has taken this start's hand-over.
struct HandedOver {};
// Another instance runs, but neither took the hand-over nor gave up the endpoint in time.
struct Unanswered {
  std::string reason;
};

using InstanceClaim = std::variant<std::unique_ptr<InstanceListener>, HandedOver, Unanswered>;

// `app_id` names the endpoint. An error means neither listening nor handing over worked.
Result<InstanceClaim> claim_single_instance(const std::string& app_id, const Handover& ours);

// Whether an instance runs for `app_id`; it is not disturbed.
bool instance_running(const std::string& app_id);

// Asks the instance running for `app_id`, if any, to quit and waits up to `limit` for its process
// to end. False when none runs; an error when it cannot be asked or outlives `limit`. The request
// lapses when this gives up: an instance that could not act on it in time goes on running.
Result<bool> quit_running_instance(const std::string& app_id, std::chrono::milliseconds limit);

}  // namespace ostrel::platform
