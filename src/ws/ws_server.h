#pragma once
// The local tool service: a WebSocket server on 127.0.0.1 that answers the tools' panels.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrel::ws {

inline constexpr std::uint16_t kServicePort = 25528;

// Body of the service thread: serves ws://127.0.0.1:25528 on one worker per processor it may use
// and returns only when the service ends (binding failed, or accepting failed for good).
void run_ws_server_thread();

// Time and memory limits of the service; tests shorten them.
struct ServiceOptions {
  // A port still held (a previous run of the program that is about to exit) is tried again
  // every 250 ms for this long before the service gives up.
  std::chrono::milliseconds bind_patience{10'000};
  // A connection that has not completed its opening handshake by then is closed.
  std::chrono::milliseconds handshake_limit{10'000};
  // Memory that all connections together may hold for messages they are reading or answering.
  // A connection whose message would need more is closed with status 1009 (message too big).
  std::size_t message_budget = std::size_t{256} << 20;
  // A connection whose message stays unfinished this long without a byte is closed. An idle
  // connection, between messages, may stay as long as it likes.
  std::chrono::milliseconds message_stall_limit{60'000};
};

// Answers one text message: the reply text, or nullopt to send the message back unchanged.
using Responder = std::function<std::optional<std::string>(std::string_view text)>;

// The same service run in the background on 127.0.0.1:`port` (0 picks a free port) until it is
// destroyed. For tests and benchmarks; the application serves only through run_ws_server_thread.
class BackgroundService {
 public:
  // `respond` defaults to the routing table of the tool handlers.
  static Result<std::unique_ptr<BackgroundService>, std::string> start(std::uint16_t port,
                                                                       Responder respond = {},
                                                                       ServiceOptions options = {});
  ~BackgroundService();
  BackgroundService(const BackgroundService&) = delete;
  BackgroundService& operator=(const BackgroundService&) = delete;

  std::uint16_t port() const { return port_; }

  struct Runtime;

 private:
  BackgroundService(std::unique_ptr<Runtime> runtime, std::uint16_t port);

  std::unique_ptr<Runtime> runtime_;
  std::uint16_t port_;
};

}  // namespace ostrel::ws
