#pragma once
// The page's self-update commands: "check", "download", "install" and "download_and_install".
// Found releases and their verified packages stay on this side, known to the page by a number
// ("rid"); only the newest found release and the newest downloaded one are kept. Every command
// does network or file work, so it runs through `spawn`, never on the main thread, and answers
// its call exactly once.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "config/built_in_config.h"
#include "shell/facility.h"
#include "updater/updater.h"

namespace ostrel::app {

class UpdaterFacility : public shell::Facility {
 public:
  using Spawn = std::function<void(std::function<void()>)>;
  // Ends the application once a setup program has taken over the install.
  using Leave = std::function<void(const shell::AppHandle&)>;

  // `target` is the executable an install replaces in place (POSIX); empty: unknown, installs
  // fail there.
  UpdaterFacility(Result<updater::Settings> settings, Result<config::SemanticVersion> current,
                  Spawn spawn, std::filesystem::path target = {}, Leave leave = exit_app);
  ~UpdaterFacility() override;

  std::string name() const override { return "updater"; }
  bool invoke(shell::Invocation& inv) override;

  static void exit_app(const shell::AppHandle& app);

 private:
  struct State;
  Spawn spawn_;
  Leave leave_;
  std::shared_ptr<State> state_;
};

// The facility for the application's version, replacing the running executable, with the
// built-in updater settings unless others are given.
std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn);
std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn,
                                                       Result<updater::Settings> settings);

}  // namespace ostrel::app
