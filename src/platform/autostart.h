#pragma once
// Start-on-login registration of the current user: the program starts with the given arguments
// when the user logs in.

#include <string>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

// Whether enabling lifts a switch-off the user made in the system's own startup settings (on
// Windows in Task Manager or Settings; on Linux the desktop's startup settings, which mark the
// entry hidden or not enabled). Only the user's own request from the program lifts it.
enum class SwitchOff { Lift, Keep };

class Autostart {
 public:
  // `app_name` names the registration; `args` follow the executable's path in its command.
  Autostart(std::string app_name, std::vector<std::string> args)
      : app_name_(std::move(app_name)), args_(std::move(args)) {}

  // A registration the user switched off in the system's startup settings counts as off.
  Result<bool> is_enabled() const;
  Result<void> enable(SwitchOff switch_off) const;
  // Removing a registration that is not there succeeds.
  Result<void> disable() const;

 private:
  std::string app_name_;
  std::vector<std::string> args_;
};

}  // namespace ostrel::platform
