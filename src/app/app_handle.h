#pragma once
// The application handle that command bodies receive: a cheap value naming the application
// (through its identifier, which decides the per-application data folder) and giving access to
// what the desktop shell offers (windows, events), which the shell supplies at start-up.

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace ostrel::app {

// The application identifier chosen when the program was built.
std::string built_in_app_identifier();

// Implemented by the shell; bodies reach windows and events through it.
class AppServices {
 public:
  virtual ~AppServices() = default;
};

class AppHandle {
 public:
  explicit AppHandle(std::string identifier = built_in_app_identifier(),
                     std::shared_ptr<AppServices> services = nullptr)
      : identifier_(std::move(identifier)), services_(std::move(services)) {}

  const std::string& identifier() const { return identifier_; }
  // The per-application data folder (named only, not created).
  Result<std::filesystem::path> app_data_dir() const;
  // Null until the shell has supplied its services.
  AppServices* services() const { return services_.get(); }

 private:
  std::string identifier_;
  std::shared_ptr<AppServices> services_;
};

}  // namespace ostrel::app
