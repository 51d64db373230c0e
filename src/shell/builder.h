#pragma once
// Assembles the desktop application: facilities in order, then the hooks; `run` builds it from the
// configuration and runs the event loop on the calling (main) thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/facility.h"
#include "shell/invocation.h"

namespace ostrel::shell {

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Facility> facility);
  // Runs once on the main thread when the event loop has started; an error ends start-up.
  Builder& setup(std::function<Result<void>(const AppHandle&)> hook);
  Builder& on_window_event(std::function<void(Window&, WindowEvent&)> hook);
  // Takes every call that is not a facility command; returns false for names it does not know.
  Builder& invoke_handler(std::function<bool(Invocation&)> hook);

  // The exit code the process should end with, or an error when building or running failed.
  Result<int> run(ShellConfig config, std::vector<std::string> args);

 private:
  std::shared_ptr<AppState> state_;
};

}  // namespace ostrel::shell
