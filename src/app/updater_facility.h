#pragma once
// The page's self-update commands: "check", "download", "install" and "download_and_install".
// Found releases and their verified packages stay on this side, known to the page by a number
// ("rid"). Every command does network or file work, so it runs through `spawn`, never on the
// main thread, and answers its call exactly once.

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

  // `target` is the executable an install replaces; empty: unknown, installs fail.
  UpdaterFacility(Result<updater::Settings> settings, Result<config::SemanticVersion> current,
                  Spawn spawn, std::filesystem::path target = {});
  ~UpdaterFacility() override;

  std::string name() const override { return "updater"; }
  bool invoke(shell::Invocation& inv) override;

 private:
  struct State;
  Spawn spawn_;
  std::shared_ptr<State> state_;
};

// The facility for the application's version, replacing the running executable, with the
// built-in updater settings unless others are given.
std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn);
std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn,
                                                       Result<updater::Settings> settings);

}  // namespace ostrel::app
