#pragma once
// Start on login for the program itself, started with the given launch arguments. Pages have no
// commands of it.

#include <string>
#include <vector>

#include "platform/autostart.h"
#include "shell/facility.h"

namespace ostrel::shell {

class AutostartFacility : public Facility {
 public:
  explicit AutostartFacility(std::vector<std::string> launch_args)
      : launch_args_(std::move(launch_args)) {}

  std::string name() const override { return "autostart"; }
  std::optional<int> on_build(const AppHandle& app) override;

  Result<bool> is_enabled() const { return registration().is_enabled(); }
  Result<void> enable(platform::SwitchOff switch_off) const {
    return registration().enable(switch_off);
  }
  Result<void> disable() const { return registration().disable(); }

 private:
  platform::Autostart registration() const { return platform::Autostart(app_name_, launch_args_); }
  std::vector<std::string> launch_args_;
  std::string app_name_;
};

}  // namespace ostrel::shell
