#pragma once
// What the serving thread of an InstanceListener asks of the system's endpoint (inside the
// platform layer only).

#include <optional>

#include "platform/single_instance.h"

namespace ostrel::platform {

struct IncomingHandover {
  Result<Handover> handover;
  HandoverPeer peer;
};

// Waits for the next hand-over and reads it whole; nothing once `wake_endpoint` has been called.
std::optional<IncomingHandover> next_handover(InstanceListener::Endpoint& endpoint);
// Makes a waiting or later `next_handover` return nothing. Any thread.
void wake_endpoint(InstanceListener::Endpoint& endpoint);
// Gives up the endpoint: later starts find nobody listening. Again does nothing.
void release_endpoint(InstanceListener::Endpoint& endpoint);

}  // namespace ostrel::platform
