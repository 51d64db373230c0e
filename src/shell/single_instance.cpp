#include "shell/single_instance.h"

#include <cstdio>
#include <filesystem>

namespace ostrel::shell {
namespace {

// Exit code of a start that found an instance running that did not take its hand-over.
constexpr int kUnanswered = 1;

}  // namespace

std::optional<int> SingleInstanceFacility::on_build(const AppHandle& app) {
  platform::Handover ours;
  ours.args = app.args();
  std::error_code ec;
  ours.cwd = std::filesystem::current_path(ec).string();

  auto claim = platform::claim_single_instance(app.config().identifier, ours);
  if (!claim) {
    // Without the endpoint the program still runs, only without the hand-over.
    std::fprintf(stderr, "single instance: %s\n", claim.error().c_str());
    return std::nullopt;
  }
  if (std::holds_alternative<platform::HandedOver>(*claim)) return 0;
  if (auto* unanswered = std::get_if<platform::Unanswered>(&*claim)) {
    // A second full instance would share the state files and the service's port.
    std::fprintf(stderr, "%s is already running but did not take this start: %s\n",
                 app.config().product_name.c_str(), unanswered->reason.c_str());
    return kUnanswered;
  }

  listener_ = std::move(std::get<0>(*claim));
  auto served =
      listener_->serve([app, callback = on_second_start_](Result<platform::Handover> handover,
                                                          platform::HandoverPeer peer) {
        if (!handover) {
          std::fprintf(stderr, "single instance: %s\n", handover.error().c_str());
          return;
        }
        if (handover->quit) {
          // Acted on only while its sender still waits: a setup program that has given up and gone
          // must not have this copy end later, once its main thread is free again.
          auto sender = std::make_shared<platform::HandoverPeer>(std::move(peer));
          app.post([app, sender] {
            if (sender->connected()) app.exit(0);
          });
          return;
        }
        app.post([app, callback, args = std::move(handover->args), cwd = std::move(handover->cwd)] {
          if (callback) callback(app, args, cwd);
        });
        peer.acknowledge();
      });
  if (!served) {
    std::fprintf(stderr, "single instance: %s\n", served.error().c_str());
    listener_.reset();
  }
  return std::nullopt;
}

void SingleInstanceFacility::before_restart() {
  if (listener_) listener_->close();
}

void SingleInstanceFacility::on_exit_requested() {
  if (listener_) listener_->close();
}

}  // namespace ostrel::shell
