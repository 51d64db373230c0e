#pragma once
// Start-on-login registration of the current user: the program starts with the given arguments
// when the user logs in.

#include <string>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

class Autostart {
 public:
  // `app_name` names the registration; `args` follow the executable's path in its command.
  Autostart(std::string app_name, std::vector<std::string> args)
      : app_name_(std::move(app_name)), args_(std::move(args)) {}

  // On Windows a registration the user switched off in Task Manager or Settings counts as off,
  // and enabling switches it on there again.
  Result<bool> is_enabled() const;
  Result<void> enable() const;
  // Removing a registration that is not there succeeds.
  Result<void> disable() const;

 private:
  std::string app_name_;
  std::vector<std::string> args_;
};

}  // namespace ostrel::platform
