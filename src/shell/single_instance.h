#pragma once
// One running instance: a second start hands its arguments and working folder to the first and
// ends with exit code 0; the first runs the callback on its main thread. A quit request through
// the same channel ends the application with exit code 0. An application that is ending or
// restarting takes no more hand-overs, so a start meanwhile runs as the instance itself.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "shell/app.h"
#include "shell/facility.h"

namespace ostrel::shell {

class SingleInstanceFacility : public Facility {
 public:
  using Callback = std::function<void(const AppHandle&, const std::vector<std::string>& args,
                                      const std::string& cwd)>;
  explicit SingleInstanceFacility(Callback on_second_start)
      : on_second_start_(std::move(on_second_start)) {}

  std::string name() const override { return "single-instance"; }
  std::optional<int> on_build(const AppHandle& app) override;
  void before_restart() override;
  void on_exit_requested() override;

 private:
  Callback on_second_start_;
  std::unique_ptr<platform::InstanceListener> listener_;
};

}  // namespace ostrel::shell
