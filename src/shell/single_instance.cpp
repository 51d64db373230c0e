#include "shell/single_instance.h"

#include <cstdio>
#include <filesystem>

#include "shell/app_state.h"

namespace ostrel::shell {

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

  listener_ = std::move(std::get<0>(*claim));
  watch_ = backend_watch(listener_->waitable(), [this, app] {
    auto handover = listener_->accept_handover();
    if (!handover) {
      std::fprintf(stderr, "single instance: %s\n", handover.error().c_str());
      return;
    }
    if (handover->quit) return app.exit(0);
    if (on_second_start_) on_second_start_(app, handover->args, handover->cwd);
  });
  return std::nullopt;
}

void SingleInstanceFacility::before_restart() {
  watch_.reset();
  if (listener_) listener_->close();
}

}  // namespace ostrel::shell
