#include <optional>
#include <system_error>

#include "platform/instance_endpoint.h"

namespace ostrel::platform {

Result<void> InstanceListener::serve(OnHandover on_handover) {
  try {
    thread_ = std::thread([this, on_handover = std::move(on_handover)] {
      std::optional<HandoverPeer> unanswered;
      while (auto incoming = next_handover(*endpoint_)) {
        // close() waits here for a hand-over being taken, so none is taken after it returns.
        std::lock_guard lock(mutex_);
        if (closed_) {
          unanswered = std::move(incoming->peer);
          break;
        }
        on_handover(std::move(incoming->handover), std::move(incoming->peer));
      }
      release_endpoint(*endpoint_);
      // Its sender, answered only now, finds the endpoint gone and starts as the instance.
      unanswered.reset();
    });
  } catch (const std::system_error& e) {
    return Err(std::string("cannot start serving hand-overs: ") + e.what());
  }
  return {};
}

void InstanceListener::close() {
  std::lock_guard closing(closing_);
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_endpoint(*endpoint_);
  if (thread_.joinable()) {
    thread_.join();
  } else {
    release_endpoint(*endpoint_);
  }
}

}  // namespace ostrel::platform
