#include "shell/single_instance.h"

#include <cstdio>
#include <filesystem>

#include "shell/start_notice.h"

namespace ostrel::shell {
namespace {

// Exit code of a start that does not run: an instance runs that did not take its hand-over, or
// there is no telling whether one runs.
constexpr int kNotStarted = 1;

}  // namespace

std::optional<int> SingleInstanceFacility::on_build(const AppHandle& app) {
  platform::Handover ours;
  ours.args = app.args();
  std::error_code ec;
  ours.cwd = std::filesystem::current_path(ec).string();

  auto claim = platform::claim_single_instance(app.config().identifier, ours);
  const std::string& product = app.config().product_name;
  if (!claim) {
    // Running without the channel could make a second copy beside one that runs already, sharing
    // its state files and the service's port.
    const std::string message = product +
                                " did not start: it cannot make sure that only one copy of it "
                                "runs (" +
                                claim.error() + ").";
    tell_start_failure(product, message);
    return kNotStarted;
  }
  if (std::holds_alternative<platform::HandedOver>(*claim)) return 0;
  if (auto* unanswered = std::get_if<platform::Unanswered>(&*claim)) {
    // A second full instance would share the state files and the service's port.
    tell_start_failure(product, product + " is already running but did not take this start: " +
                                    unanswered->reason);
    return kNotStarted;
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
    // Later starts would find nobody taking them and run beside this one.
    listener_.reset();
    tell_start_failure(
        product, product + " did not start: it cannot take later starts (" + served.error() + ").");
    return kNotStarted;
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
