/*
 * Collects facilities and hooks in one shared state and then runs the application on it. The
 * handle and the back end get that same state, so what a hook changes there is seen by both. The
 * exit code is read from it once the back end has returned.
 */
#include "shell/builder.h"

#include "shell/app_state.h"

namespace ostrel::shell {

Builder::Builder() : state_(std::make_shared<AppState>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Facility> facility) {
  state_->facilities.push_back(std::move(facility));
  return *this;
}

Builder& Builder::setup(std::function<Result<void>(const AppHandle&)> hook) {
  state_->setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(std::function<void(Window&, WindowEvent&)> hook) {
  state_->window_event = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(std::function<bool(Invocation&)> hook) {
  state_->invoke = std::move(hook);
  return *this;
}

Result<int> Builder::run(ShellConfig config, std::vector<std::string> args) {
  state_->config = std::move(config);
  state_->args = std::move(args);
  AppHandle app(state_);
  // Configuration and arguments are already in place, since on_build may read them. The first exit
  // code ends the run before the back end starts.
  for (auto& facility : state_->facilities) {
    if (auto code = facility->on_build(app)) return *code;
  }
  auto ran = backend_run(app, state_);
  if (!ran) return Err(ran.error());
  return state_->exit_code;
}

}  // namespace ostrel::shell
